/*
 * Draws the promotions screen and turns what is picked there into promotions in the store. Free
 * functions word a promotion for the list, for today's notice and for the price dialog, so the
 * widgets only place text. Choosing a product in the search results feeds both the product box and
 * the scope box when its scope is one product. Adding or deleting goes through the database and
 * then refrescar(), which reads the promotions again and fills the list and the notice from that
 * one reading. The price dialog hands its amount back through an optional that stays empty on
 * cancel.
 */
#include "qt_ui/mostrador/promociones_qt.h"

#include "qt_ui/kit/campos_qt.h"
#include "qt_ui/kit/descarte_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "store/catalogo_comun.h"
#include "store/database.h"
#include "store/reloj.h"
#include "store/utilidades.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using tablas_qt::campo;
using utilidades::formato_numero;

namespace {

// Matched against the stored type of a promotion and against the data of the discount combo, so
// the same spelling has to serve both.
const QString PORCENTAJE_DIA = QStringLiteral("PORCENTAJE_DIA");
const QString GRIS = QStringLiteral("#333333");
// Caps the rows asked for at every change of the search text.
constexpr int LIMITE_RESULTADOS = 15;

// Rounds to a whole number, so 19.6 reads as "20"; used for percentages, while money goes through
// formato_numero.
QString sin_decimales(double v) { return QString::number(v, 'f', 0); }

// Works on its own copy, so the caller's text stays as it was. The empty test comes first because
// t[0] has no character to read in an empty string.
QString con_mayuscula(QString t) {
    if (!t.isEmpty()) t[0] = t[0].toUpper();
    return t;
}

// A stored date as day/month/year; one that is not year-month-day is shown as stored.
QString fecha_corta(const QString& guardada) {
    // For example "2024-03-05" becomes "05/03/2024".
    if (const auto d = utilidades::_fecha_iso(guardada)) return d->toString(QStringLiteral("dd/MM/yyyy"));
    return guardada;
}

// The day discount's detail, the category 2x1 or 3x2 detail and today's notice all take their
// wording from here, so one scope reads the same in the three.
QString alcance_de(const Fila& p) {
    return Database::texto_alcance_promocion_dia(p.texto(QStringLiteral("alcance")), p.texto_opt(QStringLiteral("alcance_categoria")),
                                                 p.texto_opt(QStringLiteral("nombre_producto")));
}

// Sort key in lower case, so "aspirina" does not land after "Zinc" as it would by character code.
// The column name is captured by value because the table model calls the function long after this
// one has returned.
tablas_qt::Valor minusculas(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(f.texto(columna).toLower()); };
}

QPushButton* boton_de(const QString& texto, const QString& fondo, std::function<void()> accion) {
    return marco_qt::boton(texto, fondo, std::move(accion));
}

}  // namespace

namespace promociones_qt {

// The day discount leaves its percentage out here because texto_detalle() shows it. A product
// percentage has no other place, so it goes in this text: 15 gives "15% descuento".
QString texto_tipo(const Fila& p) {
    const QString tipo = p.texto(QStringLiteral("tipo"));
    if (tipo == PORCENTAJE_DIA) return QStringLiteral("Descuento del día");
    if (tipo == QLatin1String("PORCENTAJE_PRODUCTO"))
        return QStringLiteral("%1% descuento").arg(sin_decimales(p.real(QStringLiteral("porcentaje"))));
    if (tipo == QLatin1String("PRECIO_ESPECIAL"))
        return QStringLiteral("Cambio de precio ($%1)").arg(formato_numero(p.real(QStringLiteral("precio_especial"))));
    if (tipo == QLatin1String("2X1")) return QStringLiteral("2x1");
    if (tipo == QLatin1String("3X2")) return QStringLiteral("3x2");
    // A type unknown to this list is shown as stored instead of as a blank cell.
    return tipo;
}

// Takes today's date from the caller, so all rows of one refresh are judged against the same day.
QString texto_detalle(const Fila& p, const QDate& hoy) {
    const QString tipo = p.texto(QStringLiteral("tipo"));
    const std::optional<QString> dias = p.texto_opt(QStringLiteral("dias_semana"));
    // Null and blank both mean that no weekdays were chosen; the parenthesis then carries no day
    // text.
    const bool con_dias = dias && !dias->trimmed().isEmpty();
    // The day discount has a layout of its own, with the days in front, and returns before the
    // start and end dates are looked at.
    if (tipo == PORCENTAJE_DIA)
        return QStringLiteral("%1 — %2% en %3")
            .arg(con_mayuscula(Database::texto_de_dias(dias)), sin_decimales(p.real(QStringLiteral("porcentaje"))), alcance_de(p));
    // A 2x1 or 3x2 over a category has no single product to name, so its scope text takes the
    // place of the product name.
    const bool por_categoria = (tipo == QLatin1String("2X1") || tipo == QLatin1String("3X2")) &&
                               p.texto(QStringLiteral("alcance")) == QLatin1String("CATEGORIA");
    QString texto = por_categoria ? alcance_de(p) : p.texto(QStringLiteral("nombre_producto"));
    QStringList partes;
    if (con_dias) partes << Database::texto_de_dias(dias);
    // Year-month-day text sorts in date order, so a plain comparison works. A start of today or
    // earlier adds nothing: with today at 2024-03-05, a start of 2024-03-10 is announced and one
    // of 2024-03-05 is not.
    const QString inicio = p.texto(QStringLiteral("fecha_inicio"));
    // Compared as text, as the store's own running rule compares it.
    if (!inicio.isEmpty() && inicio > reloj::texto_de(hoy)) partes << QStringLiteral("empieza %1").arg(fecha_corta(inicio));
    const QString fin = p.texto(QStringLiteral("fecha_fin"));
    if (!fin.isEmpty()) partes << QStringLiteral("vence %1").arg(fecha_corta(fin));
    // Parts keep the order days, start, end. A product X that starts on the 10th and ends on the
    // 20th reads "X (empieza 10/03/2024, vence 20/03/2024)"; with no parts there are no empty
    // parentheses.
    if (!partes.isEmpty()) texto += QStringLiteral(" (") + partes.join(QStringLiteral(", ")) + QLatin1Char(')');
    return texto;
}

// Expects promotions already narrowed to those that run today; it tests the type and not the date.
// 2x1, 3x2 and product promotions are passed over.
QString aviso_de_hoy(const Filas& corren_hoy) {
    QStringList partes;
    for (const Fila& p : corren_hoy)
        if (p.texto(QStringLiteral("tipo")) == PORCENTAJE_DIA)
            partes << QStringLiteral("%1% en %2").arg(sin_decimales(p.real(QStringLiteral("porcentaje"))), alcance_de(p));
    // The empty text blanks the notice label on a day without discounts.
    if (partes.isEmpty()) return QString();
    return QStringLiteral("🔔 Hoy hay descuento activo: ") + partes.join(QStringLiteral(", "));
}

// The cases are tried in order and the first that fits wins, so a loss is reported before any
// comparison with the current price. New 45, current 60 and cost 50 warns of losing 5 on each
// piece sold, not of a drop of 15.
QString aviso_de_precio(double nuevo, double actual, std::optional<double> costo) {
    // Prices are doubles, so equality means less than half a cent apart; an exact test could call
    // two equal-looking amounts different.
    const auto igual = [](double a, double b) { return std::abs(a - b) < 0.005; };
    // An unknown cost skips this case. So does a price of zero, which is what a cleared amount may
    // hold, and a price that equals the cost within the tolerance.
    if (costo && nuevo > 0 && nuevo < *costo && !igual(nuevo, *costo))
        return QStringLiteral("⚠ Queda por DEBAJO del costo ($%1): cada uno que vendas pierde $%2.")
            .arg(formato_numero(*costo), formato_numero(*costo - nuevo));
    if (igual(nuevo, actual)) return QStringLiteral("Es el mismo precio de ahora: no cambiaría nada.");
    if (nuevo > actual)
        return QStringLiteral("⚠ Es MÁS CARO que el precio de ahora. Se va a cobrar así mientras corra la promoción.");
    // By now the new price is lower by about half a cent or more, so the difference shown is
    // positive.
    return QStringLiteral("Baja $%1 por pieza.").arg(formato_numero(actual - nuevo));
}

void registrar(pantallas_qt::Registro& registro) {
    // The permission is read when the page is built and passed as a plain bool, so a page already
    // built keeps the answer it got.
    registro.pantalla(QStringLiteral("promociones"), [](const ContextoPantalla& c) {
        return pantallas_qt::pagina_de(
            new TabPromociones(c.db, c.empleado_getter, c.oscuro, c.permiso(QStringLiteral("gestionar_promociones"))));
    });
}

}  // namespace promociones_qt

// ---------------------------------------------------------------- weekday row

FilaDeDias::FilaDeDias(const QString& etiqueta, const QString& texto_vacio, QWidget* padre) : QWidget(padre) {
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(2);
    fila->addWidget(marco_qt::etiqueta(etiqueta, QStringLiteral("etiqueta"), this));
    for (const QString& dia : utilidades::DIAS_SEMANA) {
        // Boxes are appended in the order of DIAS_SEMANA, so a box's position in casillas is its
        // day's position there. marcados() relies on this; a name such as "lunes" would be
        // labelled "Lun".
        auto* c = new QCheckBox(con_mayuscula(dia.left(3)), this);
        casillas.append(c);
        fila->addWidget(c);
    }
    fila->addWidget(marco_qt::etiqueta(QStringLiteral("(ninguno = %1)").arg(texto_vacio), QStringLiteral("ayuda"), this));
}

// Returns zero-based positions in ascending order: first and third boxes ticked give 0 and 2. An
// empty list means no box is ticked, which the row's own hint explains to the user.
QList<int> FilaDeDias::marcados() const {
    QList<int> dias;
    for (int i = 0; i < casillas.size(); ++i)
        if (casillas[i]->isChecked()) dias.append(i);
    return dias;
}

// ---------------------------------------------------------------- special-price dialog

void DialogoCambioDePrecio::reject() {
    // The Cancel button and the Escape key both end here, so neither closes the dialog unless the
    // change watcher agrees. accept() does not pass through this method.
    if (VigiaDeCambios::deja_cerrar(this)) QDialog::reject();
}

DialogoCambioDePrecio::DialogoCambioDePrecio(QWidget* padre, const QString& nombre, double precio_actual,
                                             std::optional<double> costo)
    : QDialog(padre), actual_(precio_actual), costo_(costo) {
    // reject() consults the watcher through this same dialog, so the pointer needs no member.
    new VigiaDeCambios(this);
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("🏷️"), .titulo = QStringLiteral("Cambio de precio"),
                                                .margenes = {28, 20, 28, 24}, .ancho_minimo = 460});
    const QString negrita = QStringLiteral("font-weight: bold; font-size: %1pt;").arg(estilos_qt::PT_MEDIANA);
    auto* titulo = marco_qt::etiqueta(nombre);
    titulo->setWordWrap(true);
    titulo->setStyleSheet(negrita);
    cuerpo->addWidget(titulo);

    auto* columnas = new QHBoxLayout;
    auto* izquierda = new QVBoxLayout;
    izquierda->addWidget(marco_qt::etiqueta(QStringLiteral("Precio de ahora"), QStringLiteral("etiqueta")));
    auto* ahora = marco_qt::etiqueta(QStringLiteral("$") + formato_numero(precio_actual));
    ahora->setStyleSheet(negrita);
    izquierda->addWidget(ahora);
    // Left out when the cost is unknown, so a missing cost is not shown as $0.
    if (costo) izquierda->addWidget(marco_qt::etiqueta(QStringLiteral("Costo: $%1").arg(formato_numero(*costo)), QStringLiteral("ayuda")));
    izquierda->addStretch(1);
    auto* derecha = new QVBoxLayout;
    derecha->addWidget(marco_qt::etiqueta(QStringLiteral("Precio de la promoción *"), QStringLiteral("etiqueta")));
    ui.monto = campos_qt::campo_decimal(this, {.prefijo = QStringLiteral("$ ")});
    // Starts from the current price, so the first notice says that nothing would change. It is set
    // before the signal is connected, which is why the constructor paints the notice itself
    // further down.
    ui.monto->setValue(precio_actual);
    derecha->addWidget(ui.monto);
    derecha->addStretch(1);
    columnas->addLayout(izquierda);
    columnas->addSpacing(28);
    columnas->addLayout(derecha);
    cuerpo->addLayout(columnas);

    ui.aviso = marco_qt::etiqueta(QString(), QStringLiteral("ayuda"));
    ui.aviso->setWordWrap(true);
    cuerpo->addWidget(ui.aviso);
    cuerpo->addSpacing(12);
    ui.usar = marco_qt::boton(QStringLiteral("Usar este precio"), estilos_qt::EXITO, [this] { usar(); });
    ui.cancelar = marco_qt::boton(QStringLiteral("Cancelar"), estilos_qt::FONDO_ALT, [this] { reject(); }, {.color_texto = GRIS});
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.usar, ui.cancelar}));

    connect(ui.monto, &QDoubleSpinBox::valueChanged, this, dialogos_qt::protegido(this, [this] { pintar_aviso(); }));
    pintar_aviso();
    ui.monto->setFocus();
    // With the amount selected, typing replaces the current price instead of adding digits to it.
    ui.monto->selectAll();
}

void DialogoCambioDePrecio::pintar_aviso() { ui.aviso->setText(promociones_qt::aviso_de_precio(ui.monto->value(), actual_, costo_)); }

void DialogoCambioDePrecio::usar() {
    // A price of zero or less is refused with the dialog left open, so the caller never receives
    // one.
    if (ui.monto->value() <= 0) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Escribe el precio nuevo."), this);
        return;
    }
    // The one assignment of the result in these methods, made before accept() so that it is ready
    // when exec() returns. Cancelling leaves it empty, and agregar_producto() tests exactly that.
    resultado = ui.monto->value();
    accept();
}

// ---------------------------------------------------------------- the screen

TabPromociones::TabPromociones(Database& db, EmpleadoGetter empleado_getter, bool oscuro_, bool puede_gestionar)
    : oscuro(oscuro_), db_(db), empleado_getter_(empleado_getter ? std::move(empleado_getter) : EmpleadoGetter([] { return QString(); })),
      puede_gestionar_(puede_gestionar) {
    // From here on empleado_getter_ can be called without a test: an empty getter was replaced by
    // one that returns an empty name, since calling an empty std::function throws.
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(marco_qt::etiqueta(QStringLiteral("🏷  Promociones"), QStringLiteral("encabezado"), this));
    // The margins belong to this inner widget, so the heading above it runs to the edges of the
    // screen.
    auto* cuerpo_w = new QWidget(this);
    auto* cuerpo = new QVBoxLayout(cuerpo_w);
    cuerpo->setContentsMargins(20, 16, 20, 16);
    cuerpo->setSpacing(4);
    raiz->addWidget(cuerpo_w, 1);

    // One line that shortens itself: a long notice must not widen the screen past the window.
    ui.aviso_hoy = new EtiquetaQueSeEncoge(QString(), cuerpo_w);
    ui.aviso_hoy->setStyleSheet(
        QStringLiteral("font-weight: bold; font-size: %1pt; color: %2;").arg(estilos_qt::PT_MEDIANA).arg(estilos_qt::EXITO));
    cuerpo->addWidget(ui.aviso_hoy);

    // The product box.
    auto* caja_producto = new QGroupBox(QStringLiteral("Promoción por producto"), cuerpo_w);
    auto* vp = new QVBoxLayout(caja_producto);
    vp->setContentsMargins(8, 4, 8, 4);
    vp->setSpacing(4);
    auto* f1 = new QHBoxLayout;
    f1->addWidget(marco_qt::etiqueta(QStringLiteral("Buscar producto:"), QStringLiteral("etiqueta")));
    ui.buscar = new QLineEdit;
    ui.buscar->setMaximumWidth(300);
    f1->addWidget(ui.buscar);
    f1->addSpacing(16);
    f1->addWidget(marco_qt::etiqueta(QStringLiteral("Tipo:"), QStringLiteral("etiqueta")));
    ui.tipo_producto = new QComboBox;
    // Each entry carries its visible text and a code as data. Saving reads the code, while
    // pintar_precio() and the confirmation message use the text.
    for (const auto& [e, c] : promociones_qt::TIPOS_PRODUCTO) ui.tipo_producto->addItem(e, c);
    f1->addWidget(ui.tipo_producto);
    f1->addStretch(1);
    vp->addLayout(f1);
    auto* f2 = new QHBoxLayout;
    ui.dias_producto = new FilaDeDias(QStringLiteral("Días:"), QStringLiteral("todos los días"));
    f2->addWidget(ui.dias_producto);
    // Without the permission the add button is not built at all; searching and seeing prices still
    // work.
    if (puede_gestionar_) {
        ui.agregar_producto = boton_de(QStringLiteral("+ Agregar promoción de producto"), estilos_qt::EXITO, [this] { agregar_producto(); });
        f2->addWidget(ui.agregar_producto);
    }
    f2->addStretch(1);
    vp->addLayout(f2);
    modelo_resultados = new ModeloTabla(
        {{.etiqueta = QStringLiteral("Nombre"), .dibujar = campo(QStringLiteral("nombre")), .ancho = 400,
          .ordenar = minusculas(QStringLiteral("nombre"))},
         {.etiqueta = QStringLiteral("Categoría"), .dibujar = campo(QStringLiteral("categoria")), .ancho = 200,
          .ordenar = minusculas(QStringLiteral("categoria"))}},
        {}, nullptr, nullptr, this);
    // The proxy is kept beside the view because the table can be sorted: producto_elegido() needs
    // view, proxy and model together to reach the row picked. The callback repaints the price
    // line.
    std::tie(ui.resultados, proxy_resultados_) =
        tablas_qt::armar_tabla(modelo_resultados, nullptr, dialogos_qt::protegido(this, [this] { pintar_precio(); }));
    // Well under the most it may take, so the running list keeps room on a 768-pixel screen.
    ui.resultados->setMaximumHeight(110);
    vp->addWidget(ui.resultados);
    ui.precio = marco_qt::etiqueta(QString());
    ui.precio->setStyleSheet(QStringLiteral("color: %1;").arg(estilos_qt::PRIMARIO));
    vp->addWidget(ui.precio);
    cuerpo->addWidget(caja_producto);

    // The scope box.
    auto* caja_alcance = new QGroupBox(QStringLiteral("Descuento o promoción por alcance"), cuerpo_w);
    auto* va = new QVBoxLayout(caja_alcance);
    va->setContentsMargins(8, 4, 8, 4);
    va->setSpacing(4);
    auto* a1 = new QHBoxLayout;
    ui.dias_alcance = new FilaDeDias(QStringLiteral("Días:"), QStringLiteral("todos los días"));
    a1->addWidget(ui.dias_alcance);
    a1->addWidget(marco_qt::etiqueta(QStringLiteral("Descuento:"), QStringLiteral("etiqueta")));
    ui.tipo_alcance = new QComboBox;
    for (const auto& [e, c] : promociones_qt::TIPOS_ALCANCE) ui.tipo_alcance->addItem(e, c);
    a1->addWidget(ui.tipo_alcance);
    ui.porcentaje = new QComboBox;
    for (int p : Database::PORCENTAJES_DESCUENTO) ui.porcentaje->addItem(QStringLiteral("%1%").arg(p), p);
    // indexOf gives -1 when 20 is not among the percentages; the max turns that into the first
    // entry, so the combo does not start without a selection.
    ui.porcentaje->setCurrentIndex(std::max(0, static_cast<int>(Database::PORCENTAJES_DESCUENTO.indexOf(20))));
    a1->addWidget(ui.porcentaje);
    a1->addStretch(1);
    va->addLayout(a1);
    auto* a2 = new QHBoxLayout;
    a2->addWidget(marco_qt::etiqueta(QStringLiteral("Aplica a:"), QStringLiteral("etiqueta")));
    ui.alcance = new QComboBox;
    for (const auto& [e, c] : promociones_qt::MAPA_ALCANCE) ui.alcance->addItem(e, c);
    a2->addWidget(ui.alcance);
    ui.categoria = new QComboBox;
    a2->addWidget(ui.categoria);
    ui.pista_producto = marco_qt::etiqueta(QStringLiteral("← búscalo y selecciónalo arriba"), QStringLiteral("ayuda"));
    a2->addWidget(ui.pista_producto);
    if (puede_gestionar_) {
        ui.agregar_alcance = boton_de(QStringLiteral("+ Agregar promoción"), estilos_qt::EXITO, [this] { agregar_alcance(); });
        a2->addWidget(ui.agregar_alcance);
    }
    a2->addStretch(1);
    va->addLayout(a2);
    cuerpo->addWidget(caja_alcance);

    // The list box.
    auto* caja_lista = new QGroupBox(QStringLiteral("Promociones activas"), cuerpo_w);
    auto* vl = new QVBoxLayout(caja_lista);
    vl->setContentsMargins(8, 4, 8, 4);
    vl->setSpacing(4);
    if (puede_gestionar_) {
        ui.eliminar = boton_de(QStringLiteral("Eliminar promoción seleccionada"), estilos_qt::PELIGRO, [this] { eliminar(); });
        auto* fe = new QHBoxLayout;
        fe->addWidget(ui.eliminar);
        fe->addStretch(1);
        vl->addLayout(fe);
    }
    // Neither column is read from the store as such: refrescar() adds texto_tipo and texto_detalle
    // to every row before handing it over, and sorting works on those texts too.
    modelo_lista = new ModeloTabla(
        {{.etiqueta = QStringLiteral("Tipo"), .dibujar = campo(QStringLiteral("texto_tipo")), .ancho = 220,
          .ordenar = minusculas(QStringLiteral("texto_tipo")), .centrada = true},
         {.etiqueta = QStringLiteral("Detalle"), .dibujar = campo(QStringLiteral("texto_detalle")), .ancho = 600,
          .ordenar = minusculas(QStringLiteral("texto_detalle"))}},
        {}, nullptr, nullptr, this);
    std::tie(ui.lista, proxy_lista_) = tablas_qt::armar_tabla(modelo_lista);
    vl->addWidget(ui.lista, 1);
    cuerpo->addWidget(caja_lista, 1);

    setStyleSheet(estilos_qt::hoja(oscuro));
    // The signals are connected once the combos are filled and the widgets exist. Adding the first
    // item to a combo already changes its current index, which would otherwise call these slots on
    // a half-built screen.
    connect(ui.buscar, &QLineEdit::textChanged, this, dialogos_qt::protegido(this, [this] { al_buscar(ui.buscar->text()); }));
    connect(ui.tipo_producto, &QComboBox::currentIndexChanged, this, dialogos_qt::protegido(this, [this] { pintar_precio(); }));
    connect(ui.alcance, &QComboBox::currentIndexChanged, this, dialogos_qt::protegido(this, [this] { acomodar_alcance(); }));
    connect(ui.tipo_alcance, &QComboBox::currentIndexChanged, this, dialogos_qt::protegido(this, [this] { acomodar_alcance(); }));
    // No signal has fired yet, so the first arrangement of the scope box has to be asked for.
    acomodar_alcance();
}

// An empty box clears the results without asking the store. The price line is repainted afterwards
// because the product it described may no longer be in the list.
void TabPromociones::al_buscar(const QString& texto) {
    modelo_resultados->poner(texto.isEmpty() ? Filas{}
                                             : db_.buscar_productos(texto, {.limite = LIMITE_RESULTADOS}));
    pintar_precio();
}

std::optional<Fila> TabPromociones::producto_elegido() const {
    return tablas_qt::fila_elegida(ui.resultados, proxy_resultados_, modelo_resultados);
}

// Runs on a change of search, of product or of type, and starts from the current selection each
// time, so no earlier price has to be remembered.
void TabPromociones::pintar_precio() {
    const std::optional<Fila> p = producto_elegido();
    if (!p) {
        ui.precio->clear();
        return;
    }
    const QString lista = formato_numero(p->real(QStringLiteral("precio_venta")));
    const QString tipo = ui.tipo_producto->currentText();
    // The new price is not known yet: the dialog asks for it when the promotion is added, so only
    // the list price can be shown.
    if (tipo == promociones_qt::TEXTO_CAMBIO) {
        ui.precio->setText(QStringLiteral("Precio de lista: $%1  |  El precio nuevo se pide al agregar").arg(lista));
        return;
    }
    // Any type other than 2x1 that gets this far is worded as 3x2: pays 2 of every 3 units,
    // against 1 of every 2.
    const bool dos = tipo == QLatin1String("2x1");
    // The first arg() fills %1 and %2 together; each later one takes the lowest marker left, so
    // the order of the two numbers matters.
    ui.precio->setText(QStringLiteral("Precio de lista: $%1  |  Promoción %2: paga %3 de cada %4 unidades")
                           .arg(lista, tipo)
                           .arg(dos ? 1 : 2)
                           .arg(dos ? 2 : 3));
}

// Called on a change of scope or of discount kind, so it must give the same arrangement however
// often it runs.
void TabPromociones::acomodar_alcance() {
    const QString alcance = ui.alcance->currentData().toString();
    const bool categoria = alcance == QLatin1String("CATEGORIA");
    ui.tipo_alcance->setVisible(categoria);
    // The kind can be chosen only for a category. Hiding the combo would leave an earlier choice
    // in it, and agregar_alcance() reads it even when hidden. The index test ends the recursion:
    // the nested call already finds 0.
    if (!categoria && ui.tipo_alcance->currentIndex() != 0) ui.tipo_alcance->setCurrentIndex(0);  // re-enters once
    // Has to come after the reset above, since it depends on the kind finally selected; a 2x1 or
    // 3x2 has no percentage to pick.
    ui.porcentaje->setVisible(ui.tipo_alcance->currentData().toString() == PORCENTAJE_DIA);
    ui.categoria->setEnabled(categoria);
    ui.pista_producto->setVisible(alcance == QLatin1String("PRODUCTO"));
}

void TabPromociones::refrescar() {
    // The categories are read at the first showing: a screen never opened reads nothing.
    if (ui.categoria->count() == 0) ui.categoria->addItems(catalogo_comun::categorias_disponibles(db_));
    // One listing serves both the table and today's notice (listing switches off what expired).
    const Filas todas = db_.listar_promociones();
    // One reading of the clock serves the running test and the detail texts, so a refresh at
    // midnight cannot mix two days.
    const QDateTime ahora = reloj::ahora();
    const QDate hoy = ahora.date();
    Filas filas, hoy_corren;
    filas.reserve(todas.size());
    // Iterates over copies because display texts are added to each row; the listing itself is
    // const.
    for (Fila p : todas) {
        // Taken before the display texts are added, as the notice needs only the stored fields.
        if (Database::_corre_hoy(p, ahora)) hoy_corren.append(p);
        p.set(QStringLiteral("texto_tipo"), promociones_qt::texto_tipo(p));
        p.set(QStringLiteral("texto_detalle"), promociones_qt::texto_detalle(p, hoy));
        filas.append(p);
    }
    modelo_lista->poner(filas);
    ui.aviso_hoy->setText(promociones_qt::aviso_de_hoy(hoy_corren));
}

void TabPromociones::agregar_producto() {
    const std::optional<Fila> p = producto_elegido();
    if (!p) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Busca y selecciona un producto primero."), this);
        return;
    }
    const QString tipo = ui.tipo_producto->currentData().toString();
    // Stays an invalid QVariant for types without a special price, and is passed on like that.
    QVariant precio;
    if (tipo == QLatin1String("PRECIO_ESPECIAL")) {
        // A null cost goes in as "unknown" rather than as 0, so the dialog leaves out both the
        // cost line and the below-cost warning.
        DialogoCambioDePrecio d(this, p->texto(QStringLiteral("nombre")), p->real(QStringLiteral("precio_venta")),
                                p->es_nulo(QStringLiteral("precio_costo")) ? std::nullopt
                                                                           : std::optional<double>(p->real(QStringLiteral("precio_costo"))));
        d.exec();
        // Cancelling the price dialog drops the whole addition, before anything is written.
        if (!d.resultado) return;
        precio = *d.resultado;
    }
    const QList<int> dias = ui.dias_producto->marcados();
    // A validation error shows its message and returns early: there is no confirmation and no
    // refresh, and the user's choices stay in place for another try.
    try {
        db_.agregar_promocion_producto(p->entero(QStringLiteral("id")), tipo,
                                       {.empleado_usuario = usuario_de(empleado_getter_), .dias_semana = dias, .precio_especial = precio});
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("Error"), e.mensaje(), this);
        return;
    }
    // The ticked days go through dias_a_texto() first because texto_de_dias() words the stored
    // form, the same one the list uses.
    dialogos_qt::showinfo(QStringLiteral("Promoción agregada"),
                          QStringLiteral("El %1 corre %2.")
                              .arg(ui.tipo_producto->currentText(), Database::texto_de_dias(Database::dias_a_texto(dias))),
                          this);
    refrescar();
}

void TabPromociones::agregar_alcance() {
    const QString alcance = ui.alcance->currentData().toString();
    // Filled only for the single-product scope, which borrows the selection from the search table
    // in the box above; other scopes ignore that selection.
    std::optional<qint64> producto_id;
    if (alcance == QLatin1String("PRODUCTO")) {
        const std::optional<Fila> p = producto_elegido();
        if (!p) {
            dialogos_qt::showinfo(QStringLiteral("Falta el producto"),
                                  QStringLiteral("Búscalo y selecciónalo arriba, en «Buscar producto»."), this);
            return;
        }
        producto_id = p->entero(QStringLiteral("id"));
    }
    const QString tipo = ui.tipo_alcance->currentData().toString();
    // Has a value only for the day discount. A 2x1 or 3x2 leaves it empty, even though the hidden
    // percentage combo still has a current entry.
    std::optional<double> porcentaje;
    if (tipo == PORCENTAJE_DIA) porcentaje = ui.porcentaje->currentData().toInt();
    std::optional<QString> categoria;
    // The category combo keeps its text while disabled, so it is read only when the scope is a
    // category.
    if (alcance == QLatin1String("CATEGORIA")) categoria = ui.categoria->currentText();
    const QList<int> dias = ui.dias_alcance->marcados();
    try {
        db_.agregar_promocion_dia({.porcentaje = porcentaje, .alcance = alcance, .alcance_categoria = categoria,
                                   .empleado_usuario = usuario_de(empleado_getter_), .dias_semana = dias,
                                   .producto_id = producto_id, .tipo = tipo});
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("Error"), e.mensaje(), this);
        return;
    }
    // The presence of a percentage decides the wording: 20 gives "20% de descuento", and without
    // one the visible name of the kind is used.
    const QString que = porcentaje ? QStringLiteral("%1% de descuento").arg(sin_decimales(*porcentaje)) : ui.tipo_alcance->currentText();
    dialogos_qt::showinfo(QStringLiteral("Promoción agregada"),
                          QStringLiteral("%1 %2.").arg(que, Database::texto_de_dias(Database::dias_a_texto(dias))), this);
    refrescar();
}

// Works on the row picked in the list, found through the proxy so that sorting does not change
// which promotion is meant. Nothing is deleted until the user confirms.
void TabPromociones::eliminar() {
    const std::optional<Fila> p = tablas_qt::fila_elegida(ui.lista, proxy_lista_, modelo_lista);
    if (!p) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Selecciona una promoción primero."), this);
        return;
    }
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar"), QStringLiteral("¿Eliminar esta promoción?"), this)) return;
    db_.eliminar_promocion(p->entero(QStringLiteral("id")), usuario_de(empleado_getter_));
    // Rereads the list and also today's notice, which may have named the promotion just removed.
    refrescar();
}
