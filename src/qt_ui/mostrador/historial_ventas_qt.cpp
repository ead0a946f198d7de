/*
 * Lists past sales under a date range, a type and a free text, sums the total and profit of what
 * is listed, and opens the ticket, the invoice or an export from there. The rows read from the
 * store are kept next to a flat search index; typing or changing the type filters that index,
 * while a refresh or a change of dates marks the listing to be read again first. The index and the
 * last hits are positions into the kept rows, so a new listing must replace all of them together.
 * The footer reuses the sums left by the last filtering.
 */
#include "qt_ui/mostrador/historial_ventas_qt.h"

#include "documents/reporte.h"
#include "qt_ui/mostrador/cobros_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/documentos/historiales_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "qt_ui/documentos/ticket_qt.h"
#include "store/database.h"
#include "store/plegado.h"
#include "store/reloj.h"
#include "store/utilidades.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <utility>

using tablas_qt::campo;

namespace historial_ventas_qt {

namespace {
const QString CON_RECETA = QStringLiteral("CON_RECETA");

// Default behind exportar_historial(). The sales arrive already chosen and ordered, so none is
// read or filtered here; the database is needed for the business name, the logo and the report
// window.
void exportar_al_reporte(QWidget* padre, Database& db, const QString& filtro, const Filas& ventas) {
    const QImage imagen = reporte::generar_historial_ventas_imagen(reporte_salida_qt::nombre_negocio(db), filtro, ventas,
                                                                   1150, reporte_salida_qt::logo_del_reporte(db));
    reporte_salida_qt::mostrar_reporte(padre, db, imagen,
                                       QStringLiteral("historial_ventas_%1.pdf").arg(reporte_salida_qt::sello_de_tiempo()));
}
}  // namespace

// Row-by-row form of the test that IndiceDeVentas::pasa() makes on its index, so a change to one
// belongs in the other. The text must come in as a comparison key already, since only the row's
// side is converted here.
bool pasa_el_filtro(const Fila& venta, const QString& tipo, const QString& texto) {
    const bool con_receta = venta.texto(QStringLiteral("tipo_venta")) == CON_RECETA;
    // The types are told apart by position in FILTROS_TIPO: 1 keeps the CON_RECETA sales, 2 keeps
    // the rest, and another value, such as entry 0, lets both through.
    if (tipo == FILTROS_TIPO[1] && !con_receta) return false;
    if (tipo == FILTROS_TIPO[2] && con_receta) return false;
    if (texto.isEmpty()) return true;
    // The number is searched in its six-digit form, so "0042" finds sale 42, and "42" also finds
    // 142 and 4200.
    return QStringLiteral("%1").arg(venta.entero(QStringLiteral("id")), 6, 10, QLatin1Char('0')).contains(texto) ||
           database::_clave_comparacion(venta.texto(QStringLiteral("cliente"))).contains(texto) ||
           database::_clave_comparacion(venta.texto(QStringLiteral("empleado_usuario"))).contains(texto);
}

// Lays the searchable text of the sales end to end in one string, each as number, NUL, client key,
// NUL, employee key, and notes in an Entrada where it starts and how long each part is. Sale 42
// with keys "ana" and "luis" gets lengths 6, 3 and 4. Entry i describes row i of the list given,
// so that list must keep its order while the index is in use.
void IndiceDeVentas::armar(const Filas& ventas) {
    texto_.clear();
    entradas_.clear();
    entradas_.reserve(ventas.size());
    // 32 characters a sale is only an estimate to spare reallocations; longer text still makes the
    // string grow.
    texto_.reserve(ventas.size() * 32);
    if (ventas.isEmpty()) return;
    // A listing's rows share one column list: the positions are looked up once.
    const QStringList columnas = ventas.first().columnas();
    const qsizetype p_id = columnas.indexOf(QStringLiteral("id")), p_cliente = columnas.indexOf(QStringLiteral("cliente")),
                    p_empleado = columnas.indexOf(QStringLiteral("empleado_usuario")),
                    p_tipo = columnas.indexOf(QStringLiteral("tipo_venta")), p_total = columnas.indexOf(QStringLiteral("total")),
                    p_costo = columnas.indexOf(QStringLiteral("costo_total"));
    QVariant propia;  // a cell of a row with its own column list, read by name as Fila does
    for (const Fila& v : ventas) {
        // Compares buffer addresses, not names: implicitly shared lists have the same constData(),
        // so the test costs one pointer comparison a row. An equal list with its own buffer merely
        // takes the slower lookup by name.
        const bool compartida = v.columnas().constData() == columnas.constData();
        // The reference returned may point to propia, which a later call can overwrite, so each
        // result must be used up before celda() is called again.
        auto celda = [&](qsizetype p, const QString& nombre) -> const QVariant& {
            if (compartida && p >= 0) return v.valores().at(p);
            propia = v.valor(nombre);
            return propia;
        };
        // The key of a cell's text appended (the store's search rule); its length there.
        auto agregar = [&](qsizetype p, const QString& nombre) -> qsizetype {
            const QVariant& c = celda(p, nombre);
            // A null cell adds no text and has length 0; the separators around it are still
            // written by the loop.
            if (c.isNull()) return 0;
            // A cell that already holds a QString is read in place, without a copy. Another type
            // is converted into propio, which lives as long as the reference t needs it.
            const QString propio = c.typeId() == QMetaType::QString ? QString() : c.toString();
            const QString& t = c.typeId() == QMetaType::QString ? *static_cast<const QString*>(c.constData()) : propio;
            // The length is measured on the output, because a key need not be as long as the text
            // it came from.
            const qsizetype antes = texto_.size();
            plegado::agregar_clave(t, texto_);
            return texto_.size() - antes;
        };
        auto real = [&](qsizetype p, const QString& nombre) {
            const QVariant& c = celda(p, nombre);
            return c.isNull() ? 0.0 : c.toDouble();
        };
        Entrada e;
        e.inicio = texto_.size();
        const QVariant& id = celda(p_id, QStringLiteral("id"));
        const qint64 n = id.isNull() ? 0 : id.toLongLong();
        // Negative ids take the other branch, since their remainders would be negative and give
        // characters outside 0 to 9.
        if (n >= 0) {
            // "%06d" without a formatting call per sale.
            char16_t cifras[24];
            // A 64-bit value has at most 19 digits, so k stays within the 24 places of cifras.
            int k = 0;
            qint64 resto = n;
            // The body runs once even for 0, which still needs a digit to become 000000.
            do {
                cifras[k++] = char16_t(u'0' + resto % 10);
                resto /= 10;
            } while (resto > 0);
            // The digits come out last first: 42 leaves "2", "4" in cifras and k at 2. Four zeros
            // are appended, then "24", and reversing just the last k characters gives 000042. A
            // number of six digits or more gets no zeros.
            for (int relleno = k; relleno < 6; ++relleno) texto_.append(QLatin1Char('0'));
            texto_.append(QStringView(cifras, k));
            std::reverse(texto_.end() - k, texto_.end());
        } else {
            // Same format as in pasa_el_filtro(): the zeros go after the sign, so -5 becomes
            // -00005.
            texto_.append(QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')));
        }
        e.numero = texto_.size() - e.inicio;
        // Written even if the client turns out empty, because pasa() counts on exactly two
        // separators in each sale.
        texto_.append(QChar(0));
        e.cliente = agregar(p_cliente, QStringLiteral("cliente"));
        texto_.append(QChar(0));
        e.empleado = agregar(p_empleado, QStringLiteral("empleado_usuario"));
        const QVariant& t = celda(p_tipo, QStringLiteral("tipo_venta"));
        e.con_receta = !t.isNull() && t.toString() == CON_RECETA;
        e.total = real(p_total, QStringLiteral("total"));
        e.ganancia = e.total - real(p_costo, QStringLiteral("costo_total"));
        entradas_.append(e);
    }
}

bool IndiceDeVentas::pasa(const Entrada& e, const QString& tipo, const QString& texto, bool texto_con_nul) const {
    if (tipo == FILTROS_TIPO[1] && !e.con_receta) return false;
    if (tipo == FILTROS_TIPO[2] && e.con_receta) return false;
    if (texto.isEmpty()) return true;
    // A view over the shared string, without a copy. The 2 stands for the two separators, and the
    // length ends with the employee, so a match cannot run on into the next sale.
    const QStringView fila(texto_.constData() + e.inicio, e.numero + e.cliente + e.empleado + 2);
    // The NUL between fields keeps a match inside one of them, unless the text itself holds a NUL.
    if (!texto_con_nul) return fila.contains(texto);
    // The offsets step over the separators: with lengths 6, 3 and 4, the client starts at 7 and
    // the employee at 11.
    return fila.first(e.numero).contains(texto) || fila.sliced(e.numero + 1, e.cliente).contains(texto) ||
           fila.sliced(e.numero + e.cliente + 2, e.empleado).contains(texto);
}

// Tests only the positions in candidatas, or the whole index when it is null, and returns the hits
// in the order they were tested. suma and utilidad are pure outputs: they are reset first and
// added up in the same pass, so the footer needs no second walk over the rows.
QList<qsizetype> IndiceDeVentas::filtrar(const QString& tipo, const QString& texto, const QList<qsizetype>* candidatas,
                                         double& suma, double& utilidad) const {
    // Looked up once per search rather than once per sale.
    const bool con_nul = texto.contains(QChar(0));
    QList<qsizetype> aciertos;
    suma = utilidad = 0.0;
    auto probar = [&](qsizetype i) {
        const Entrada& e = entradas_[i];
        if (!pasa(e, tipo, texto, con_nul)) return;
        aciertos.append(i);
        suma += e.total;
        utilidad += e.ganancia;
    };
    if (candidatas) {
        aciertos.reserve(candidatas->size());
        for (qsizetype i : *candidatas) probar(i);
    } else {
        aciertos.reserve(entradas_.size());
        for (qsizetype i = 0; i < entradas_.size(); ++i) probar(i);
    }
    return aciertos;
}

// Returns a reference to a function-local static, so assigning to it swaps the exporter for the
// whole program. TabHistorial::exportar() calls whichever one is there at that moment.
ExportarHistorial& exportar_historial() {
    static ExportarHistorial exportar = exportar_al_reporte;
    return exportar;
}

// Registers only a factory: a TabHistorial is built when the lambda is run, not here.
void registrar(pantallas_qt::Registro& registro) {
    registro.pantalla(QStringLiteral("tickets"),
                      [](const ContextoPantalla& c) { return pantallas_qt::pagina_de(new TabHistorial(c)); });
}

}  // namespace historial_ventas_qt

namespace {

// Gives only the drawn text. Columns that use it also need an ordenar returning the number, or
// amounts would be compared as text.
tablas_qt::Valor monto(std::function<double(const Fila&)> valor) {
    return [valor](const Fila& f) { return QVariant(utilidades::formatear_moneda(valor(f))); };
}
// Must stay the same sum as the one armar() stores in the index, because texto_pie() may take the
// profit from either.
double ganancia(const Fila& f) { return f.real(QStringLiteral("total")) - f.real(QStringLiteral("costo_total")); }
double total(const Fila& f) { return f.real(QStringLiteral("total")); }
double costo(const Fila& f) { return f.real(QStringLiteral("costo_total")); }

// The stored text, or "-" when there is none.
tablas_qt::Valor o_guion(const QString& columna) {
    return [columna](const Fila& f) {
        const QString t = f.texto(columna);
        return QVariant(t.isEmpty() ? QStringLiteral("-") : t);
    };
}

}  // namespace

// Creates the filter controls, lets armar() build the screen, then adds the second row and
// connects the signals. Connecting last means the controls' starting values trigger no extra
// listing.
TabHistorial::TabHistorial(const ContextoPantalla& contexto)
    : PantallaTabla(contexto), nombre_farmacia_getter_(contexto.nombre_farmacia_getter) {
    titulo = QStringLiteral("🧾 Tickets y facturas");
    ayuda_busqueda = QStringLiteral("por número de venta, cliente o quién atendió");

    // The second row exists before armar() lists for the first time.
    tipo = new QComboBox(this);
    tipo->addItems(historial_ventas_qt::FILTROS_TIPO);
    filtrar_fecha = new QCheckBox(QStringLiteral("Filtrar por fecha"), this);
    const QDate hoy = reloj::hoy();
    auto fecha = [this](const QDate& d) {
        auto* e = new QDateEdit(d, this);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return e;
    };
    // addMonths() keeps to real dates: a month before the 31st of March is the last day of
    // February. The box starts unchecked, so this range applies only once the user turns it on.
    desde = fecha(hoy.addMonths(-1));
    hasta = fecha(hoy);
    boton_ver_todo = marco_qt::boton_neutro(QStringLiteral("Ver todo"), [this] { ver_todo(); });
    boton_ver_todo->setParent(this);
    armar();

    auto* fila = new QHBoxLayout;
    fila->addWidget(marco_qt::etiqueta(QStringLiteral("Tipo:"), QStringLiteral("etiqueta"), this));
    fila->addWidget(tipo);
    fila->addSpacing(12);
    fila->addWidget(filtrar_fecha);
    fila->addWidget(marco_qt::etiqueta(QStringLiteral("Desde:"), QStringLiteral("etiqueta"), this));
    fila->addWidget(desde);
    fila->addWidget(marco_qt::etiqueta(QStringLiteral("Hasta:"), QStringLiteral("etiqueta"), this));
    fila->addWidget(hasta);
    fila->addWidget(boton_ver_todo);
    fila->addStretch(1);
    pantalla_qt::segundo_renglon(this, fila);

    // A keystroke filters the rows in hand; only a showing and the dates read the store again.
    disconnect(busqueda, &QLineEdit::textChanged, this, nullptr);
    connect(busqueda, &QLineEdit::textChanged, this, dialogos_qt::protegido(this, [this] { filtrar(); }));
    connect(tipo, &QComboBox::currentIndexChanged, this, dialogos_qt::protegido(this, [this] { filtrar(); }));
    connect(filtrar_fecha, &QCheckBox::toggled, this, dialogos_qt::protegido(this, [this] { refrescar(); }));
    connect(desde, &QDateEdit::dateChanged, this, dialogos_qt::protegido(this, [this] { al_cambiar_fecha(); }));
    connect(hasta, &QDateEdit::dateChanged, this, dialogos_qt::protegido(this, [this] { al_cambiar_fecha(); }));
}

// Numbers and amounts carry a numeric sort key beside their text. Without it, sale 1000000 would
// come before 999999, since text is compared digit by digit.
QList<Columna> TabHistorial::columnas() {
    return {
        {.etiqueta = QStringLiteral("No."),
         .dibujar = [](const Fila& f) { return QVariant(QStringLiteral("%1").arg(f.entero(QStringLiteral("id")), 6, 10, QLatin1Char('0'))); },
         .ancho = 70, .ordenar = [](const Fila& f) { return QVariant(f.entero(QStringLiteral("id"))); }, .centrada = true},
        {.etiqueta = QStringLiteral("Fecha"), .dibujar = campo(QStringLiteral("fecha")), .ancho = 150, .centrada = true},
        {.etiqueta = QStringLiteral("Cliente"), .dibujar = o_guion(QStringLiteral("cliente")), .ancho = 150},
        {.etiqueta = QStringLiteral("Atendió"), .dibujar = o_guion(QStringLiteral("empleado_usuario")), .ancho = 110},
        {.etiqueta = QStringLiteral("Pago"), .dibujar = o_guion(QStringLiteral("metodo_pago")), .ancho = 100, .centrada = true},
        {.etiqueta = QStringLiteral("Tipo"),
         .dibujar = [](const Fila& f) {
             // A type missing from the map is drawn as "-".
             return QVariant(historiales_qt::TIPO_TEXTO.value(f.texto(QStringLiteral("tipo_venta")), QStringLiteral("-")));
         },
         .ancho = 100, .centrada = true},
        {.etiqueta = QStringLiteral("Total"), .dibujar = monto(total), .ancho = 90,
         .ordenar = [](const Fila& f) { return QVariant(total(f)); }, .centrada = true},
        {.etiqueta = QStringLiteral("Costo"), .dibujar = monto(costo), .ancho = 90,
         .ordenar = [](const Fila& f) { return QVariant(costo(f)); }, .centrada = true},
        {.etiqueta = QStringLiteral("Ganancia"), .dibujar = monto(ganancia), .ancho = 90,
         .ordenar = [](const Fila& f) { return QVariant(ganancia(f)); }, .centrada = true},
    };
}

// Raises the flag that makes the next buscar() go to the store, then takes the same path as
// filtrar(), which leaves the flag alone.
void TabHistorial::refrescar() {
    releer_ = true;
    PantallaTabla::refrescar();
}

// The base version is named explicitly; a plain refrescar() would call the override above and read
// the store on each keystroke.
void TabHistorial::filtrar() { PantallaTabla::refrescar(); }

// Moving a date also turns the date filter on. Either branch leads to one refresh: setChecked()
// emits toggled only when the state changes, so with the box already checked it has to be called
// directly.
void TabHistorial::al_cambiar_fecha() {
    if (!filtrar_fecha->isChecked())
        filtrar_fecha->setChecked(true);  // its toggle re-reads the list
    else
        refrescar();
}

// Lifts only the date range; the type and the search text stay as they are. With the box already
// unchecked no signal would come, hence the direct refresh.
void TabHistorial::ver_todo() {
    if (filtrar_fecha->isChecked())
        filtrar_fecha->setChecked(false);
    else
        refrescar();
}

// Works in two stages: reads the store if releer_ asks for it, then filters the kept rows by type
// and text. It also leaves the hits, their sums and the returned list in members for the next call
// and for texto_pie().
Filas TabHistorial::buscar(const QString& texto) {
    if (releer_) {
        // Both stay empty unless the box is checked, which asks the store for the whole history.
        std::optional<QString> inicio, fin;
        if (filtrar_fecha && filtrar_fecha->isChecked()) {
            inicio = desde->date().toString(QStringLiteral("yyyy-MM-dd"));
            fin = hasta->date().toString(QStringLiteral("yyyy-MM-dd"));
        }
        Filas leidas = db.historial_ventas(inicio, fin);
        ++lecturas_;
        // Lowered only after the read has come back; if it throws, the next call tries again.
        releer_ = false;
        // The store hands back the very listing it kept while nothing moved: the index and the last
        // hits still describe it (a repaint re-reads 300k sales at ten years).
        if (!misma_lectura(leidas, leidas_)) {
            leidas_ = std::move(leidas);
            // Built from the member, since leidas has just been moved from. The old hits are
            // positions into the replaced rows, so hay_aciertos_ goes down to keep them from
            // serving as candidates.
            indice_.armar(leidas_);
            hay_aciertos_ = false;
        }
    }
    const QString t = database::_clave_comparacion(texto.trimmed());
    const QString elegido = tipo ? tipo->currentText() : historial_ventas_qt::FILTROS_TIPO[0];
    // A sale containing the new text also contains every piece of it, so when the last text is
    // part of the new one, only the last hits need testing. Going from "an" to "ana" narrows;
    // going from "ana" to "an" starts over from the whole index. The type must be unchanged,
    // because hits of another type may lack sales that now belong.
    const bool estrechar = hay_aciertos_ && elegido == tipo_aciertos_ && t.contains(texto_aciertos_);
    // aciertos_ can be both source and target: filtrar() only reads it and builds a separate list,
    // which is assigned once the call has ended.
    aciertos_ = indice_.filtrar(elegido, t, estrechar ? &aciertos_ : nullptr, suma_, utilidad_);
    hay_aciertos_ = true;
    texto_aciertos_ = t;
    tipo_aciertos_ = elegido;
    // Hits are distinct positions in ascending order, so an equal count means that all the rows
    // passed and already stand in the right order.
    if (aciertos_.size() == leidas_.size()) {
        devueltas_ = leidas_;  // shared, not copied
    } else {
        devueltas_.clear();
        devueltas_.reserve(aciertos_.size());
        // as_const stops the loop from detaching the list.
        for (qsizetype i : std::as_const(aciertos_)) devueltas_.append(leidas_[i]);
    }
    return devueltas_;
}

void TabHistorial::poner_botones(QHBoxLayout* b) {
    const QString gris = QStringLiteral("#333333");
    boton_ticket = boton(QStringLiteral("Ver / Reimprimir ticket"), estilos_qt::FONDO_ALT, [this] { reimprimir(); }, gris);
    boton_factura = boton(QStringLiteral("🧾 Generar factura"), estilos_qt::PRIMARIO, [this] { facturar(); });
    boton_exportar = boton(QStringLiteral("📄 Exportar"), estilos_qt::FONDO_ALT, [this] { exportar(); }, gris);
    b->addWidget(boton_ticket);
    b->addWidget(boton_factura);
    b->addWidget(boton_exportar);
}

QString TabHistorial::texto_pie(const Filas& filas) {
    if (filas.isEmpty()) return QStringLiteral("Sin ventas en este filtro.");
    double suma = suma_, utilidad = utilidad_;
    // buscar()'s sums serve only the very rows it returned (the same shared list).
    if (filas.constData() != devueltas_.constData() || filas.size() != devueltas_.size()) {
        suma = utilidad = 0.0;
        for (const Fila& f : filas) {
            suma += total(f);
            utilidad += ganancia(f);
        }
    }
    return QStringLiteral("%1 venta(s)   ·   Total: %2   ·   Ganancia: %3")
        .arg(filas.size())
        .arg(utilidades::formatear_moneda(suma), utilidades::formatear_moneda(utilidad));
}

void TabHistorial::al_doble_clic() { dialogos_qt::a_salvo(this, [this] { reimprimir(); }); }

// Returns the selected row just as the table holds it and tells the user when there is none. It
// does not read the store, so each caller looks the sale up by id before opening anything.
std::optional<Fila> TabHistorial::venta_elegida_releida() {
    const std::optional<Fila> elegida = fila_elegida();
    if (!elegida) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Selecciona una venta primero."), this);
        return std::nullopt;
    }
    return elegida;
}

// The listing may be older than the store, so the sale and its lines are read again by id for the
// ticket. If the sale is gone, the user is told and the list is reread to drop it.
void TabHistorial::reimprimir() {
    const std::optional<Fila> elegida = venta_elegida_releida();
    if (!elegida) return;
    const VentaConDetalle v = db.obtener_venta(elegida->entero(QStringLiteral("id")));
    if (!v.venta) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Esa venta ya no existe."), this);
        refrescar();
        return;
    }
    DialogoTicket ticket(this, db, *v.venta, v.detalle);
    ticket.exec();
}

void TabHistorial::facturar() {
    const std::optional<Fila> elegida = venta_elegida_releida();
    if (!elegida) return;
    const qint64 id = elegida->entero(QStringLiteral("id"));
    // This lookup only tests that the sale still exists; the invoice dialog is given the id, not
    // the row.
    if (!db.obtener_venta(id).venta) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Esa venta ya no existe."), this);
        refrescar();
        return;
    }
    DialogoGenerarFactura factura(this, db, id, empleado_getter);
    factura.exec();
}

// Describes the controls as they stand: the dates in the format buscar() sends to the store, and
// the search as typed, trimmed, rather than as its comparison key.
QString TabHistorial::texto_del_filtro() const {
    const QString periodo = filtrar_fecha->isChecked()
                                ? QStringLiteral("Del %1 al %2")
                                      .arg(desde->date().toString(QStringLiteral("yyyy-MM-dd")),
                                           hasta->date().toString(QStringLiteral("yyyy-MM-dd")))
                                : QStringLiteral("Todo el historial");
    QString linea = QStringLiteral("%1  |  Tipo: %2").arg(periodo, tipo->currentText());
    const QString buscado = busqueda->text().trimmed();
    if (!buscado.isEmpty()) linea += QStringLiteral("  |  Búsqueda: \"%1\"").arg(buscado);
    return linea;
}

// Walks the proxy and maps each row back to the model, so the result follows the order on screen
// and not the order in which the store listed the sales. Rows for which the model has nothing are
// skipped.
Filas TabHistorial::filas_en_pantalla() const {
    Filas filas;
    filas.reserve(proxy->rowCount());
    for (int r = 0; r < proxy->rowCount(); ++r)
        if (auto f = modelo->fila(proxy->mapToSource(proxy->index(r, 0)).row())) filas.append(*f);
    return filas;
}

// The description and the rows are both taken at this moment, so the exported heading goes with
// the list the user is looking at.
void TabHistorial::exportar() { historial_ventas_qt::exportar_historial()(this, db, texto_del_filtro(), filas_en_pantalla()); }
