/*
 * Holds the help texts for screens and buttons, and finds a button's text from its visible
 * caption. Captions carry emoji, counters and capitals, so ayuda_de() first reduces them with
 * _normalizar() and then looks for an exact match in AYUDAS_BOTONES. AYUDAS is a separate table
 * keyed by screen identifier and takes no part in that lookup.
 */
#include "qt_ui/kit/ayudas_qt.h"

#include <QRegularExpression>

namespace ayudas_qt {

// These keys are identifiers to be used as written. Passing one through _normalizar() would lose
// its underscore: "consulta_doctor" would become "consultadoctor" and match nothing.
const QMap<QString, QString> AYUDAS{
    {"ventas", "Cobrar: se busca el producto, se arma el ticket y se cierra la venta con su método de pago y su cambio."},
    {"productos", "El catálogo: altas y bajas, precios, existencias y las presentaciones de cada producto."},
    {"proveedores", "A quién se le compra. De aquí salen los costos y las listas de compra."},
    {"compras", "Meter mercancía: sube la existencia y guarda el costo con el que se calcula la ganancia."},
    {"mascotas", "Los pacientes: de quién es cada uno, su historia y sus vacunas."},
    {"clientes", "Quién compra. Guarda su descuento, su saldo pendiente y todo lo que se le ha vendido."},
    {"consulta_doctor", "La consulta: el paciente, lo que se le encontró y lo que se le recetó."},
    {"empleados", "Quién entra al sistema, con qué contraseña y qué puede hacer cada uno."},
    {"hospital", "Los que están internados, con su seguimiento y lo que se les va cobrando."},
    {"agenda", "Las citas: quién viene, a qué hora y con quién."},
    {"servicios", "Lo que se cobra sin ser un producto del inventario: mano de obra, arreglos, extras."},
    {"movimientos", "El dinero que entra y sale sin ser una venta: gastos del día, retiros, pagos sueltos."},
    {"promociones", "2x1, 3x2, descuentos y cambios de precio, cada uno con sus días y su vigencia."},
    {"reportes", "Cuánto entró, cuánto se ganó y en qué se fue: el balance del día o del periodo que se pida."},
    {"controlados", "Los medicamentos controlados y su libro, como lo pide la ley."},
    {"auditoria", "Quién hizo qué y cuándo. Aquí queda lo que se borra, lo que se cambia de precio y quién lo hizo."},
    {"tickets", "Las ventas ya hechas: buscar una, volver a imprimirla o hacer una devolución."},
    {"tazumi_movil", "La app del teléfono: se vincula con un código, y aquí se ve lo que llegó de mascotas, clientes, citas, cobros e inventario."},
};

// Each key must already be in the form _normalizar() produces: lower case, accents kept, single
// spaces, no emoji or counter. A key written otherwise can never be found.
const QMap<QString, QString> AYUDAS_BOTONES{
    {"servicio", "Cobrar algo que no está en el inventario: mano de obra, un arreglo, un extra. No descuenta existencias."},
    {"en espera", "Recupera una venta que se guardó a medias para atender a otro cliente."},
    {"venta en espera", "Guarda lo que hay en el carrito y lo deja apartado, para atender a alguien más sin perderlo."},
    {"devolución", "Devolver algo ya cobrado: regresa el dinero y el producto vuelve al inventario."},
    {"vaciar", "Quita TODO lo del carrito de una vez. Lo ya cobrado no se toca."},
    {"cobrar en terminal", "Manda el cobro a la terminal bancaria y espera a que el cliente pase su tarjeta."},
    {"abrir turno", "Empieza el día diciendo con cuánto dinero arranca la caja. Es el número contra el que cuadra el corte."},
    {"cerrar turno", "Cierra el día y saca el corte: cuánto debería haber en el cajón contra lo que hay de verdad."},
};

// Takes out the counter, then stray symbols, then extra spaces, in that order: the counter is
// recognised by its parentheses, which the symbol pass removes. "⏸ En espera (3)" ends as "en
// espera".
QString _normalizar(const QString& texto) {
    // Matches digits alone between parentheses; from "(F2)" only the parentheses go, later on, and
    // "f2" stays in the key.
    static const QRegularExpression contador(QStringLiteral("\\(\\s*\\d+\\s*\\)"));
    static const QRegularExpression espacios(QStringLiteral("\\s+"));
    QString sin_contador = texto;
    // A space takes the counter's place so that words on either side of it do not run together.
    sin_contador.replace(contador, QStringLiteral(" "));
    QString limpio;
    limpio.reserve(sin_contador.size());
    // Walk by code point so that emoji outside the BMP are dropped whole.
    for (const char32_t c : sin_contador.toUcs4()) {
        // The two range checks rely on the letter and number categories each being consecutive in
        // QChar::Category. Combining marks belong to neither, so an accent survives only when it
        // comes as one code point with its letter.
        const QChar::Category cat = QChar::category(c);
        const bool letra = cat >= QChar::Letter_Uppercase && cat <= QChar::Letter_Other;
        const bool digito = cat >= QChar::Number_DecimalDigit && cat <= QChar::Number_Other;
        if (letra || digito || QChar::isSpace(c) || c == U'-' || c == U'/') limpio.append(QString::fromUcs4(&c, 1));
    }
    // Spaces are collapsed last because a dropped symbol leaves its neighbours behind: "A · B" has
    // two in a row by now.
    return limpio.replace(espacios, QStringLiteral(" ")).trimmed().toLower();
}

// Needs the whole caption to match, so "Venta en espera" and "En espera" get different texts. A
// caption with no help, or one made only of symbols, gives nothing.
std::optional<QString> ayuda_de(const QString& texto) {
    const QString clave = _normalizar(texto);
    if (clave.isEmpty()) return std::nullopt;
    const auto it = AYUDAS_BOTONES.constFind(clave);
    if (it == AYUDAS_BOTONES.constEnd()) return std::nullopt;
    return *it;
}

}  // namespace ayudas_qt
