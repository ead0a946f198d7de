/*
 * Holds the fixed Spanish texts as constants built once at program start, plus one small
 * conversion of the machine's memory into gigabytes. The two card lists go through the same
 * helper, which turns UTF-8 literals into the strings of a card, while the about-us block is
 * filled field by field. Nothing here reads a file, a setting or the database, so a wording change
 * is an edit of these literals and a rebuild. The constants are namespace-scope objects with
 * dynamic initialization, so another file's static initializer must not count on them being ready;
 * code that runs from main onward can.
 */
#include "documents/contenido_ver.h"

#include "plataforma/sistema.h"

namespace contenido_ver {

namespace {
// Takes the icon before the text, so that each entry in the lists shows its short arguments on one
// line, while Tarjeta declares texto before icono. The return statement does the reordering. All
// three fields are QString, so a swap here or in a call would still compile and would show the
// icon key as the paragraph. The conversion is fromUtf8 because the literals carry accents,
// opening question marks and guillemets; this source must therefore stay saved and compiled as
// UTF-8.
Tarjeta t(const char* titulo, const char* icono, const char* texto) {
    return {QString::fromUtf8(titulo), QString::fromUtf8(texto), QString::fromUtf8(icono)};
}
}  // namespace

// The list keeps the order written here, so moving an entry moves it for whoever walks the list.
// Adjacent literals are joined with nothing between them: each piece but the last of a paragraph
// ends in its own space, and dropping it would glue two words together. Icon keys repeat, for
// example "caja" and "correo", so a key cannot identify a card. Figures such as the 60 days of
// expiry or the score from 0 to 100 are plain text, and nothing here updates them if the program's
// behaviour changes.
const QList<Tarjeta> CONSEJOS_SISTEMA{
    t("Busca productos sin tocar el mouse", "ventas",
      "Al entrar a la pantalla de ventas, el cursor ya está en el campo de búsqueda. No necesitas hacer clic en ningún "
      "lado: escanea el código de barras o empieza a escribir el nombre del producto y la lista se llena al momento."),
    t("Deja una venta a medias y retómala después", "espera",
      "Si llega otro cliente mientras cobras, no canceles la venta: ponla en espera. Puedes tener varias ventas "
      "esperando al mismo tiempo y retomar cualquiera de ellas cuando quieras, con todo lo que ya tenía capturado."),
    t("Personaliza tus atajos de teclado", "atajos",
      "Las teclas F1 a F12 se pueden asignar a las pantallas o acciones que más usas, por ejemplo terminar una venta. "
      "Una vez configurados, los atajos funcionan desde cualquier parte del programa y te ahorran muchos clics al día."),
    t("Revisa las alertas de inventario seguido", "alertas",
      "La pantalla de reportes enlista los productos con stock bajo y los que vencen en los próximos 60 días. "
      "Revísala con frecuencia para hacer tus pedidos a tiempo y evitar pérdidas por productos caducados en el anaquel."),
    t("Abre y cierra el turno de caja siempre", "caja",
      "Registra el efectivo con el que abres la caja y haz el corte al cerrar, para que las ventas en efectivo del día "
      "cuadren con lo que hay en el cajón. Nunca sigas trabajando sobre el turno que abrió otra persona."),
    t("Haz respaldos de la base de datos seguido", "respaldo",
      "En cualquier momento puedes exportar una copia completa de la base de datos. Guárdala fuera de esta computadora, "
      "en una memoria USB o en la nube: si el equipo falla o se pierde, tu información sigue a salvo."),
    t("Ajusta qué puede hacer cada cajero", "permisos",
      "Los permisos de cajero deciden qué pantallas y funciones puede usar cada cuenta que no es de administrador. "
      "Así cada persona ve solo lo que necesita para su trabajo y los datos delicados quedan protegidos."),
    t("El sistema se ve como tú quieras", "estilo",
      "Desde la configuración de visualización puedes cambiar la apariencia, los colores de todo el programa y los de "
      "las tablas, para que trabajar muchas horas frente a la pantalla sea más cómodo para ti y tu equipo."),
    t("Configura el ticket antes de imprimir", "impresion",
      "La configuración del ticket y de las impresoras define qué datos lleva el ticket impreso y en qué impresora sale. "
      "Déjala lista una vez y ya no tendrás que elegir la impresora en cada venta."),
    t("Practica con la BD de ejemplo, sin riesgo", "ejemplo",
      "El programa arranca con productos, proveedores y clientes de ejemplo para que practiques sin miedo a equivocarte. "
      "Cuando estés listo, puedes eliminarlos sin tocar los datos propios de tu negocio."),
    t("Envía tus reportes por correo o WhatsApp", "correo",
      "Cualquier reporte se puede mandar por correo electrónico o por WhatsApp sin exportarlo a mano. La cuenta de "
      "correo se configura una sola vez y después basta con un clic para enviarlo a quien lo necesite."),
    t("Guarda el correo de la veterinaria y ahórrate escribirlo cada vez", "correo",
      "Si capturas el correo electrónico de la veterinaria en los datos del negocio, el sistema lo ofrece como "
      "destinatario con un solo clic cada vez que envías un reporte por correo."),
    t("Optimiza y limpia tu sistema de vez en cuando", "destello",
      "La ventana de depuración compacta la base de datos (VACUUM) y borra respaldos, tickets y reportes antiguos para "
      "liberar espacio en el disco. Úsala de vez en cuando para que el sistema se mantenga ágil."),
    t("Busca productos por nombre, no solo por código", "ventas",
      "En el editor de productos no necesitas saberte el código exacto: escribe parte del nombre y el sistema te "
      "muestra las coincidencias mientras tecleas, para que encuentres el producto en segundos."),
    t("Elige un proveedor en Compras y ve sus productos al instante", "ejemplo",
      "En la pantalla de compras, al elegir un proveedor la lista de abajo se llena con sus productos. Así capturas la "
      "compra más rápido, sin buscar los productos uno por uno en todo el catálogo."),
    t("Revisa si tu equipo cumple los requisitos", "monitor",
      "La página de compatibilidad muestra los requisitos mínimos y recomendados del sistema y un diagnóstico de esta "
      "computadora con un puntaje de 0 a 100, para que sepas si tu equipo está a la altura."),
    t("Cobra con tu terminal física sin salir del sistema", "caja",
      "Si configuras una terminal Mercado Pago Point o Stripe, al elegir pago con tarjeta en el cobro aparece un botón "
      "que envía el cargo al lector y te avisa si fue aprobado, sin teclear el monto dos veces."),
    t("La ficha es del animal, no del dueño", "permisos",
      "Las citas, consultas, vacunas e internamientos pertenecen a la mascota, no a su dueño. Una venta de mostrador, "
      "en cambio, puede no tener ninguna mascota asociada, y eso está bien."),
    t("El expediente se lee, no se corrige", "respaldo",
      "Una consulta guardada ya no se puede editar: si hubo un error, se aclara con una consulta nueva. Ningún campo de "
      "la consulta es obligatorio, así que captura lo que sepas con calma y revisa antes de guardar."),
    t("Anota las alergias en la ficha de la mascota", "alertas",
      "Las alergias que escribas en la ficha de la mascota aparecen arriba y en rojo cada vez que se abre una consulta o "
      "una aplicación, para que nadie las pase por alto al recetar o aplicar algo."),
    t("Apunta el lote de cada vacuna", "ejemplo",
      "Registra el lote del frasco con cada vacuna o desparasitación. Si un lote llega a ser retirado del mercado, "
      "sabrás de inmediato qué animales lo recibieron y a quién hay que avisar."),
    t("Refuerzo y próxima revisión, solo si son de verdad", "espera",
      "Las fechas de refuerzo y de próxima revisión están detrás de una casilla que los atajos de fecha marcan por ti. "
      "El peso empieza vacío y a un lado se muestra el último peso conocido."),
    t("El carnet de vacunación se imprime desde el expediente", "impresion",
      "El expediente médico reúne las consultas y el carnet. El carnet enlista las aplicaciones con su fecha, lote y "
      "refuerzo, y se imprime con un solo botón para entregárselo al dueño."),
    t("Hospitalización: el costo por día se congela al ingresar", "caja",
      "El costo diario queda fijo al momento del ingreso y la estancia se cobra en la caja al dar de alta. Con doble "
      "clic escribes en la bitácora del internamiento; siete días o más se marcan en rojo, y un fallecimiento cierra la "
      "estancia sin dar de baja a la mascota."),
    t("La agenda alimenta la caja, nunca la bloquea", "espera",
      "El mostrador vende sin necesidad de cita. La cita pertenece a la mascota, el dueño se puede escribir a mano y la "
      "hora es un campo libre con sugerencias. Al cobrar desde la agenda, la cita se marca como atendida solo cuando se "
      "cierra la venta."),
    t("La consulta lleva doctor; en los servicios, quién lo dio es opcional", "permisos",
      "Una consulta siempre lleva un doctor. En los demás servicios, el empleado que los dio se puede dejar vacío. En "
      "ambos casos solo se ofrecen los empleados que siguen activos en el sistema."),
    t("Medicamento controlado: la receta se captura al cobrar", "monitor",
      "Una venta con un medicamento controlado pide al cobrar el nombre de quien receta y el folio de la receta, que es "
      "obligatorio. Cada producto controlado debe estar marcado como tal en su ficha."),
};

// Same card type and same joining of literals as the tips, kept as a separate list so that the two
// can be shown apart. These entries deal with matters that depend on someone outside the program:
// health rules, tax invoicing and the card terminals. Key prefixes, reader models and the quoted
// error message are only words for the reader to compare with; no code here checks a key against
// them. They have to be revised by hand when those services or rules change.
const QList<Tarjeta> LINEAMIENTOS_SISTEMA{
    t("Lo que NO puede resolver un software", "alertas",
      "Hay obligaciones sanitarias que ningún programa resuelve por ti: el aviso de funcionamiento, contar con un "
      "responsable sanitario registrado ante Cofepris, las condiciones del local y el etiquetado de los productos "
      "conforme a la NOM-072, que corresponde al fabricante y no a la veterinaria."),
    t("Punto que marco como duda real, no como afirmación", "alertas",
      "Para algunos grupos de sustancias controladas, la norma ha exigido un libro físico, foliado y sellado por la "
      "autoridad sanitaria. No es seguro que un libro digital como el de este sistema lo sustituya: confírmalo con la "
      "autoridad o con un especialista antes de prescindir del libro en papel."),
    t("Mi recomendación honesta", "permisos",
      "Usa este sistema como tu herramienta de trazabilidad interna, que es para lo que está hecho, y pide a un "
      "responsable sanitario o a un consultor regulatorio que revise la operación completa de tu veterinaria."),
    t("¿Qué es CFDI y por qué le aplica a tu veterinaria?", "caja",
      "El CFDI es la factura electrónica oficial ante el SAT. Tus clientes te la piden para deducir impuestos, para que "
      "su aseguradora les reembolse o porque compran a nombre de una empresa. Un ticket de venta no tiene valor fiscal."),
    t("Qué necesitas antes de poder implementarlo", "permisos",
      "Necesitas un certificado de sello digital (CSD), que se tramita ante el SAT con tu e.firma; contratar un PAC que "
      "timbre cada factura, y capturar en el sistema tu RFC y tu régimen fiscal."),
    t("Lo que el sistema sí puede hacer por ti", "destello",
      "Con el CSD y el PAC listos, el sistema arma el CFDI de cada venta, lo timbra a través del PAC, lo guarda en PDF "
      "y XML, y te lo ofrece con un botón «Generar factura» en el historial de ventas."),
    t("Cómo conseguir tu Access Token real de Mercado Pago", "caja",
      "Si al probar la terminal aparece el mensaje «authorization value not present», el Access Token capturado no es "
      "válido. Lo encuentras en el sitio para desarrolladores de Mercado Pago, en las credenciales de tu aplicación: los "
      "de prueba empiezan con TEST- y los de producción con APP_USR-. Pégalo completo en la configuración de la terminal "
      "y pruébalo con «Probar conexión»."),
    t("Stripe Terminal: solo funciona con ciertos lectores", "caja",
      "Solo funcionan los lectores de la integración controlada por servidor: BBPOS WisePOS E, Stripe Reader S700/S710 y "
      "los lectores inteligentes de Verifone. Los lectores Bluetooth necesitan el kit móvil de Stripe y no funcionan "
      "aquí. La clave secreta está en el panel de Stripe, en Desarrolladores (las de prueba empiezan con sk_test_). "
      "Crea una Location, registra el lector en ella y, para hacer pruebas, puedes registrar un lector simulado."),
};

// The values are matched to ContenidoNosotros by position: brand, subtitle, paragraphs, mission
// title, mission text and closing line. Except for the paragraph list, the fields are QString, so
// exchanging two of them compiles without a warning and only shows on screen. The inner braces
// hold one string per paragraph; a new paragraph is a new QStringLiteral after a comma, not a line
// break inside an existing one. QStringLiteral stores the text ready at compile time, so no
// conversion from UTF-8 happens at start, unlike in the cards.
const ContenidoNosotros NOSOTROS{
    QStringLiteral("Brivanto"),
    QStringLiteral("Sistemas de punto de venta y gestión para negocios de México"),
    {QStringLiteral("Brivanto es un pequeño equipo que hace sistemas de escritorio para negocios que atienden al "
                    "público todos los días: farmacias, tiendas y veterinarias. Este sistema forma parte de esa línea, "
                    "pensada para que el mostrador, el inventario y la caja trabajen juntos en una sola computadora, "
                    "aun sin internet."),
     QStringLiteral("Cada versión se construye escuchando a quienes la usan detrás del mostrador y se prueba con datos "
                    "de años de operación antes de publicarse, para que funcione rápido, cuadre al centavo y nunca "
                    "pierda una venta.")},
    QStringLiteral("Nuestra misión"),
    QStringLiteral("Darle a cada negocio una herramienta confiable y fácil de usar, que le ahorre tiempo y le muestre "
                   "con claridad cómo va, para que pueda dedicarse a atender a sus clientes."),
    QStringLiteral("Gracias por confiar en nosotros."),
};

// The optional lets the caller tell an unknown amount from a real number: a plain 0.0 could be
// taken for a machine below the minimum requirement. The caller has to check it before use.
std::optional<double> _ram_total_gb() {
    const auto bytes = plataforma::memoria_total_bytes();
    // The dereference below is valid only with a value present, so the empty case has to leave
    // here.
    if (!bytes) return std::nullopt;
    // The cast comes before the division so that the fraction survives: 1610612736 bytes give 1.5,
    // where an integer division would give 1. The divisor is 2 to the power of 30, so 8589934592
    // bytes give exactly 8.0. The result is not rounded; a machine that reports a little less than
    // its nominal memory gives a figure just under the whole number, which matters when comparing
    // it with a requirement.
    return static_cast<double>(*bytes) / 1073741824.0;
}

}  // namespace contenido_ver
