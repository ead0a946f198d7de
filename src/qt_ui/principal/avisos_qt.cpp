/*
 * Gathers what the staff should attend to and shows it in dialogs: pets due for a vaccine booster
 * or a check-up, a set of alert cards, shared notes, and the choices when a cash shift is open.
 * The call list flows from the store through gathering, filtering and summarising functions into a
 * table model, and is read again on each refresh. The alert cards are built once from the store
 * and from the waiting-sale times passed in. Notes live in numbered slots, counted from 1 on
 * screen and from 0 in the stored list, and are read afresh before each change so that the dialog
 * does not write back an old copy.
 */
#include "qt_ui/principal/avisos_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/clinica/expediente_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/database.h"
#include "store/reloj.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace estilos_qt;

namespace avisos_qt {
namespace {

// A word-wrapped plain-text label whose height counts the taller lines of fallback fonts (emoji):
// QLabel measures with its own font only, so a card of several "☎" lines was cut at the bottom.
class TextoDeTarjeta : public QLabel {
public:
    using QLabel::QLabel;
    bool hasHeightForWidth() const override { return true; }
    // Lays the text out in a QTextDocument with the label's own font and reads the resulting
    // height, rounded up so that a fraction of a pixel does not clip the last line. The document
    // margin is zeroed because its default would add height the label does not draw.
    int heightForWidth(int ancho) const override {
        QTextDocument doc;
        doc.setDocumentMargin(0);
        doc.setDefaultFont(font());
        doc.setPlainText(text());
        // Wrapping happens inside the contents margins, so they come off the width here and the
        // vertical ones are added back to the height below.
        doc.setTextWidth(ancho - contentsMargins().left() - contentsMargins().right());
        return static_cast<int>(std::ceil(doc.size().height())) + contentsMargins().top() + contentsMargins().bottom();
    }
    // Layouts respect this minimum, so it uses the wrapped height at the current width. Before the
    // first layout that width may mean little, hence the floor at QLabel's own minimum width.
    QSize minimumSizeHint() const override {
        const QSize base = QLabel::minimumSizeHint();
        return {base.width(), std::max(base.height(), heightForWidth(std::max(width(), base.width())))};
    }
};

QString o_sin_tel(const QString& tel) { return tel.isEmpty() ? QStringLiteral("s/tel") : tel; }

// A bordered card with a heading in the border colour and a word-wrapped text.
QFrame* tarjeta(const QString& fondo, const QString& borde, const QString& titulo, const QString& texto,
                int izq_der, int arriba_abajo, QLabel** encabezado, QLabel** cuerpo) {
    auto* caja = new QFrame;
    // QLabel derives from QFrame, so a plain QFrame rule would also draw a border around both
    // labels; the object name limits the rule to the card itself.
    caja->setObjectName(QStringLiteral("tarjeta"));
    caja->setStyleSheet(QStringLiteral("QFrame#tarjeta { background: %1; border: 1px solid %2; border-radius: 6px; }")
                            .arg(fondo, borde));
    auto* v = new QVBoxLayout(caja);
    v->setContentsMargins(izq_der, arriba_abajo, izq_der, arriba_abajo);
    auto* t = marco_qt::etiqueta(titulo);
    estilos_qt::estilo_propio(t, QStringLiteral("color: %1; font-weight: 600; background: transparent; border: none;").arg(borde));
    auto* c = new TextoDeTarjeta(texto);
    // Notes and diagnoses are typed by people; with automatic format detection, text resembling
    // HTML would be rendered as markup instead of shown as written.
    c->setTextFormat(Qt::PlainText);
    c->setWordWrap(true);
    estilos_qt::estilo_propio(c, QStringLiteral("color: #444444; background: transparent; border: none;"));
    v->addWidget(t);
    v->addWidget(c);
    // Both output pointers are optional. The labels belong to the card, so a caller that keeps
    // them must drop them when the card is destroyed.
    if (encabezado) *encabezado = t;
    if (cuerpo) *cuerpo = c;
    return caja;
}

}  // namespace

QList<Columna> COLUMNAS_PENDIENTES() {
    using tablas_qt::campo;
    // The placeholder for a missing phone is applied while drawing; the row keeps the empty value,
    // which the summary needs to count people without a phone.
    const auto telefono = [](const Fila& f) -> QVariant { return o_sin_tel(f.texto(QStringLiteral("telefono"))); };
    return {
        {.etiqueta = QStringLiteral("Le tocaba"), .dibujar = campo("fecha"), .ancho = 110, .centrada = true},
        {.etiqueta = QStringLiteral("Qué"), .dibujar = campo("tipo"), .ancho = 100, .centrada = true},
        {.etiqueta = QStringLiteral("Mascota"), .dibujar = campo("mascota"), .ancho = 140},
        {.etiqueta = QStringLiteral("Especie"), .dibujar = campo("especie"), .ancho = 100, .centrada = true},
        {.etiqueta = QStringLiteral("Dueño"), .dibujar = campo("duenio"), .ancho = 180},
        {.etiqueta = QStringLiteral("Teléfono"), .dibujar = telefono, .ancho = 120, .centrada = true},
        {.etiqueta = QStringLiteral("De qué"), .dibujar = campo("detalle"), .ancho = 240},
    };
}

// Merges boosters and check-ups into rows of one shape so that a single table can show them. `hoy`
// sets the day used for the overdue mark; the two store queries are called without it.
QList<PendientePorLlamar> reunir_pendientes(Database& db, const std::optional<QString>& hoy) {
    const QString dia = hoy.value_or(reloj::hoy_texto());
    QList<PendientePorLlamar> filas;
    auto agregar = [&](const Fila& origen, const QString& clase, const QString& fecha, const QString& tipo,
                       const QString& detalle) {
        Fila f;
        f.set(QStringLiteral("clase"), clase);
        f.set(QStringLiteral("fecha"), fecha);
        f.set(QStringLiteral("tipo"), tipo);
        // Kept as the stored value and not displayed: it is how the dialog finds the pet again
        // when its record is opened.
        f.set(QStringLiteral("mascota_id"), origen.valor(QStringLiteral("mascota_id")));
        f.set(QStringLiteral("mascota"), origen.texto(QStringLiteral("mascota")));
        f.set(QStringLiteral("especie"), origen.texto(QStringLiteral("especie")));
        f.set(QStringLiteral("duenio"), origen.texto(QStringLiteral("duenio")));
        f.set(QStringLiteral("telefono"), origen.texto(QStringLiteral("telefono")));
        f.set(QStringLiteral("detalle"), detalle);
        // Dates are compared as text, which follows the calendar when they are written year first
        // with padded numbers: 2024-03-09 is before 2024-03-10. A date equal to today is not
        // overdue, and neither is an empty one.
        f.set(QStringLiteral("vencido"), !fecha.isEmpty() && fecha < dia);
        filas.append(f);
    };
    for (const Fila& r : db.refuerzos_pendientes(DIAS_ADELANTE))
        agregar(r, QStringLiteral("vacuna"), r.texto(QStringLiteral("fecha_refuerzo")), QStringLiteral("Vacuna"),
                r.texto(QStringLiteral("nombre")));
    for (const Fila& c : db.revisiones_pendientes()) {
        const QString diagnostico = c.texto(QStringLiteral("diagnostico"));
        agregar(c, QStringLiteral("revision"), c.texto(QStringLiteral("proxima_revision")), QStringLiteral("Revisión"),
                diagnostico.isEmpty() ? QStringLiteral("revisión de seguimiento") : diagnostico);
    }
    // Being stable, the sort keeps boosters ahead of check-ups on the same date, as they were
    // added in that order. Rows without a date come first.
    std::stable_sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) {
        return a.texto(QStringLiteral("fecha")) < b.texto(QStringLiteral("fecha"));
    });
    return filas;
}

// The choice is recognised by its position in FILTROS: 1 keeps vaccines, 2 check-ups and 3 overdue
// rows. Other text lets every row through, so reordering FILTROS requires changing these indexes
// too.
QList<PendientePorLlamar> filtrar_pendientes(const QList<PendientePorLlamar>& filas, const QString& filtro) {
    QList<PendientePorLlamar> r;
    for (const Fila& f : filas) {
        const QString clase = f.texto(QStringLiteral("clase"));
        if (filtro == FILTROS.at(1) && clase != QLatin1String("vacuna")) continue;
        if (filtro == FILTROS.at(2) && clase != QLatin1String("revision")) continue;
        if (filtro == FILTROS.at(3) && !f.flag(QStringLiteral("vencido"))) continue;
        r.append(f);
    }
    return r;
}

// Counts the rows it is given, so after filtering the line describes what the table shows. Five
// rows with two overdue and one lacking a phone read "5 pendientes  ·  ⚠ 2 ya vencidos  ·  1 sin
// teléfono"; the parts that would be zero are left out.
QString resumen_de_pendientes(const QList<PendientePorLlamar>& filas) {
    if (filas.isEmpty()) return QStringLiteral("No hay nadie a quien llamar. Todo al día.");
    const auto vencidos = std::count_if(filas.begin(), filas.end(), [](const Fila& f) { return f.flag("vencido"); });
    const auto sin_tel = std::count_if(filas.begin(), filas.end(),
                                       [](const Fila& f) { return f.texto(QStringLiteral("telefono")).isEmpty(); });
    QString t = QStringLiteral("%1 pendiente%2").arg(filas.size()).arg(filas.size() == 1 ? "" : "s");
    if (vencidos > 0)
        t += QStringLiteral("  ·  ⚠ %1 ya vencido%2").arg(vencidos).arg(vencidos == 1 ? "" : "s");
    if (sin_tel > 0) t += QStringLiteral("  ·  %1 sin teléfono").arg(sin_tel);
    return t;
}

// Keeps the first `maximo` lines and counts the rest: with a limit of 3 and 5 lines, three are
// shown and "…y 2 más." follows. At exactly the limit no extra line is added.
QString resumir(const QStringList& renglones, const QString& vacio, int maximo) {
    if (renglones.isEmpty()) return vacio;
    QString t = renglones.mid(0, maximo).join(QLatin1Char('\n'));
    if (renglones.size() > maximo) t += QStringLiteral("\n…y %1 más.").arg(renglones.size() - maximo);
    return t;
}

}  // namespace avisos_qt

using namespace avisos_qt;

DialogoPendientes::DialogoPendientes(QWidget* padre, Database& db) : DialogoQueCabe(padre), db_(db) {
    resize(1080, 640);
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("☎"),
               .titulo = QStringLiteral("A quién llamar"),
               .subtitulo = QStringLiteral("Refuerzos de vacuna y revisiones de seguimiento que ya tocan. "
                                           "Se quitan solos cuando el animal vuelve.")});
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    auto* ver = marco_qt::etiqueta(QStringLiteral("Ver:"), QStringLiteral("etiqueta"));
    filtro = new QComboBox;
    filtro->addItems(FILTROS);
    boton_expediente = marco_qt::boton(QStringLiteral("📋 Ver expediente"), PRIMARIO, [this] { ver_expediente(); });
    boton_actualizar = marco_qt::boton_neutro(QStringLiteral("Actualizar"), [this] { refrescar(); });
    fila->addWidget(ver);
    fila->addWidget(filtro);
    fila->addSpacing(16);
    fila->addWidget(boton_expediente);
    fila->addWidget(boton_actualizar);
    fila->addStretch(1);
    cuerpo->addLayout(fila);
    cuerpo->addSpacing(8);

    // The callback picks the colour of a row: overdue ones get the danger colour and the others,
    // by returning nothing, keep the table's default.
    modelo = new ModeloTabla(COLUMNAS_PENDIENTES(), {}, [](const Fila& f) -> std::optional<QString> {
        if (f.flag(QStringLiteral("vencido"))) return PELIGRO;
        return std::nullopt;
    }, nullptr, this);
    auto [vista, orden] = tablas_qt::armar_tabla(modelo, dialogos_qt::protegido(this, [this] { ver_expediente(); }));
    tabla = vista;
    proxy = orden;
    cuerpo->addWidget(tabla, 1);
    resumen = marco_qt::etiqueta(QString(), QStringLiteral("etiqueta"));
    cuerpo->addWidget(resumen);
    cuerpo->addLayout(marco_qt::fila_de_botones({marco_qt::boton_cerrar(this)}));

    // Connected after the filter was filled, since adding the first items changes the current
    // index and would call refrescar before the model and the summary exist. The call below does
    // the first load.
    connect(filtro, &QComboBox::currentIndexChanged, this, dialogos_qt::protegido(this, [this] { refrescar(); }));
    refrescar();
}

// Reads the store again each time instead of filtering rows kept in memory, so a change of filter
// also brings in changes made elsewhere.
void DialogoPendientes::refrescar() {
    const auto filas = filtrar_pendientes(reunir_pendientes(db_), filtro->currentText());
    modelo->poner(filas);
    resumen->setText(resumen_de_pendientes(filas));
}

void DialogoPendientes::ver_expediente() {
    const QModelIndexList elegidas = tabla->selectionModel() ? tabla->selectionModel()->selectedRows() : QModelIndexList();
    if (elegidas.isEmpty()) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Elige un renglón primero."), this);
        return;
    }
    // The view shows rows in the proxy's order, so the selected index must be mapped back to the
    // model; using the visible row number would open another pet once the table is sorted.
    const auto fila = modelo->fila(proxy->mapToSource(elegidas.first()).row());
    if (!fila) return;
    // The row may be older than the store, so the pet is looked up again by its id before its
    // record opens.
    const auto mascota = db_.obtener_mascota(fila->entero(QStringLiteral("mascota_id")));
    if (!mascota) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Esa mascota ya no está."), this);
        return;
    }
    expediente_qt::abrir_expediente()(this, db_, *mascota);
    // What was done in the record may have settled the reminder, so the list is rebuilt on return.
    refrescar();
}

DialogoAlertas::DialogoAlertas(QWidget* padre, Database& db, const QList<QDateTime>& horas_en_espera) : QDialog(padre) {
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("🔔"), .titulo = QStringLiteral("Alertas"), .ancho_minimo = 520});

    const int bajos = static_cast<int>(db.productos_stock_bajo().size());
    QStringList espera;
    for (const QDateTime& h : horas_en_espera)
        espera << QStringLiteral("•  %1 — %2").arg(h.toString(QStringLiteral("HH:mm")), QStringLiteral("sin referencia"));
    QStringList refuerzos;
    // Uses the same look-ahead as the call list, so both dialogs ask the store for the same
    // boosters. Passing all values in one arg call fills the places in a single pass, so a percent
    // sign inside a name is not taken for a placeholder.
    for (const Fila& r : db.refuerzos_pendientes(DIAS_ADELANTE))
        refuerzos << QStringLiteral("•  %1  %2 (%3) — %4  ☎ %5")
                         .arg(r.texto("fecha_refuerzo"), r.texto("mascota"), r.texto("duenio"), r.texto("nombre"),
                              o_sin_tel(r.texto("telefono")));
    QStringList revisiones;
    for (const Fila& c : db.revisiones_pendientes()) {
        const QString d = c.texto(QStringLiteral("diagnostico"));
        // A long diagnosis is cut to its first 34 characters to keep the card readable; an empty
        // one gets a general word.
        revisiones << QStringLiteral("•  %1  %2 (%3) — %4  ☎ %5")
                          .arg(c.texto("proxima_revision"), c.texto("mascota"), c.texto("duenio"),
                               d.isEmpty() ? QStringLiteral("revisión") : d.left(34), o_sin_tel(c.texto("telefono")));
    }

    // The count is held apart from the text because resumir may shorten the list, while the
    // heading must still show the full number.
    const struct {
        QString icono, titulo, texto;
        int cantidad;
    } datos[] = {
        {QStringLiteral("📉"), QStringLiteral("Stock bajo"),
         bajos > 0 ? QStringLiteral("Hay %1 producto(s) con stock bajo. Revisa la pantalla de Productos para más detalle.")
                         .arg(bajos)
                   : QStringLiteral("Sin productos con stock bajo."),
         bajos},
        {QStringLiteral("⏸"), QStringLiteral("Ventas en espera"), resumir(espera, QStringLiteral("Sin ventas en espera.")),
         static_cast<int>(espera.size())},
        {QStringLiteral("💉"), QStringLiteral("Vacunas y refuerzos"),
         resumir(refuerzos, QStringLiteral("Sin refuerzos pendientes.")), static_cast<int>(refuerzos.size())},
        {QStringLiteral("🩺"), QStringLiteral("Revisiones de seguimiento"),
         resumir(revisiones, QStringLiteral("Sin revisiones pendientes.")), static_cast<int>(revisiones.size())},
    };
    for (const auto& d : datos) {
        Tarjeta t{d.titulo, d.cantidad, d.texto};
        // The count alone decides the look: zero gives a green card and anything above it a red
        // one, with headings such as "Stock bajo (3)".
        const bool hay = d.cantidad > 0;
        t.caja = tarjeta(hay ? ROJO_SUAVE : VERDE_SUAVE, hay ? PELIGRO : EXITO,
                         QStringLiteral("%1  %2 (%3)").arg(d.icono, d.titulo).arg(d.cantidad), d.texto, 16, 12,
                         &t.encabezado, &t.cuerpo);
        cuerpo->addWidget(t.caja);
        cuerpo->addSpacing(10);
        tarjetas.append(t);
    }
    cuerpo->addStretch(1);
    cuerpo->addLayout(marco_qt::fila_de_botones({marco_qt::boton_cerrar(this)}));
}

void DialogoAlertas::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // Once the cards have their real width, hold each text at the height its lines need.
    for (const Tarjeta& t : std::as_const(tarjetas)) t.cuerpo->setMinimumHeight(t.cuerpo->heightForWidth(t.cuerpo->width()));
    // Runs after the minimum heights are set, so the dialog grows to fit them.
    adjustSize();
}

DialogoNotas::DialogoNotas(QWidget* padre, Database& db) : QDialog(padre), db_(db) {
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("📝"), .titulo = QStringLiteral("Notas"), .ancho_minimo = 520});
    auto* ayuda = marco_qt::etiqueta(
        QStringLiteral("Úsalas para recordatorios, tareas pendientes, aclaraciones o indicaciones para ti o para el "
                       "resto del personal — por ejemplo \"Surtir pedido del proveedor el viernes\" o \"No aceptar "
                       "cheques esta semana\"."),
        QStringLiteral("ayuda"));
    ayuda->setWordWrap(true);
    cuerpo->addWidget(ayuda);
    cuerpo->addSpacing(12);
    // The slots have a layout of their own so that reconstruir can empty it without touching the
    // help text or the buttons.
    ranuras_ = new QVBoxLayout;
    cuerpo->addLayout(ranuras_);
    cuerpo->addStretch(1);
    boton_guardar = marco_qt::boton(QStringLiteral("Guardar"), EXITO, [this] { guardar(); });
    boton_eliminar = marco_qt::boton(QStringLiteral("Eliminar nota"), PELIGRO, [this] { eliminar(); });
    cuerpo->addLayout(marco_qt::fila_de_botones({boton_guardar, boton_eliminar, marco_qt::boton_cerrar(this)}));
    // The picker is held in a replaceable function; the default runs the deletion dialog and
    // returns the chosen slot number, or nothing when it was closed without a choice.
    elegir_nota = [](QWidget* p, const QStringList& notas, const QList<int>& indices) -> std::optional<int> {
        DialogoEliminarNota d(p, notas, indices);
        d.exec();
        return d.elegida();
    };
    reconstruir();
}

// Rebuilds every slot from the store: a written note becomes a read-only card and a free slot an
// input field. It runs on opening and after a deletion.
void DialogoNotas::reconstruir() {
    while (QLayoutItem* item = ranuras_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        // A layout item does not own its widget, so the two are released separately; the slot
        // widget takes its card or field with it.
        delete item;
    }
    // Both maps point into the slots just discarded, so they are emptied before new widgets are
    // entered under the same numbers.
    campos.clear();
    tarjetas.clear();
    const QStringList notas = db_.get_notas_personalizadas();
    for (int n = 1; n <= MAXIMO_NOTAS; ++n) {
        // value() gives an empty string past the end of the list, so a short list simply shows
        // free slots.
        const QString nota = notas.value(n - 1);
        auto* ranura = new QWidget;
        auto* v = new QVBoxLayout(ranura);
        v->setContentsMargins(0, 0, 0, 6);
        if (!nota.trimmed().isEmpty()) {
            QLabel* texto = nullptr;
            v->addWidget(tarjeta(VERDE_SUAVE, EXITO, QStringLiteral("📝  Nota %1").arg(n), nota, 14, 10, nullptr, &texto));
            tarjetas.insert(n, texto);
        } else {
            auto* e = marco_qt::etiqueta(QStringLiteral("Nota %1:").arg(n), QStringLiteral("etiqueta"));
            auto* campo = new QLineEdit;
            v->addWidget(e);
            v->addWidget(campo);
            campos.insert(n, campo);
        }
        ranuras_->addWidget(ranura);
    }
    // Whoever opens the notes comes to write one: the first free slot takes the focus.
    if (!campos.isEmpty()) campos.first()->setFocus();
}

void DialogoNotas::guardar() {
    QStringList notas = db_.get_notas_personalizadas();
    // campos holds the slots that were free when the dialog was last built, keyed from 1, so slot
    // 2 writes index 1. Unlike value(), the assignment by index needs the list to reach that slot
    // already.
    for (auto it = campos.cbegin(); it != campos.cend(); ++it) {
        // A note written elsewhere meanwhile is kept: only slots still free take the typed text.
        if (notas.value(it.key() - 1).trimmed().isEmpty()) notas[it.key() - 1] = it.value()->text().trimmed();
    }
    db_.set_notas_personalizadas(notas);
    guardado_ = true;
    accept();
}

// Offers the written slots by number: with notes in 1 and 3 the picker receives 1 and 3, and
// choosing 3 clears index 2. Cancelling the choice or the confirmation leaves the store unchanged.
void DialogoNotas::eliminar() {
    QStringList notas = db_.get_notas_personalizadas();
    QList<int> escritas;
    for (int n = 1; n <= MAXIMO_NOTAS; ++n)
        if (!notas.value(n - 1).trimmed().isEmpty()) escritas.append(n);
    if (escritas.isEmpty()) {
        dialogos_qt::showinfo(QStringLiteral("Eliminar nota"), QStringLiteral("No hay notas guardadas para eliminar."), this);
        return;
    }
    const auto elegida = elegir_nota(this, notas, escritas);
    if (!elegida) return;
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar"), QStringLiteral("¿Eliminar esta nota?"), this)) return;
    // The slot is blanked, not removed from the list, so the other notes keep their numbers.
    notas[*elegida - 1] = QString();
    db_.set_notas_personalizadas(notas);
    reconstruir();
}

DialogoEliminarNota::DialogoEliminarNota(QWidget* padre, const QStringList& notas, const QList<int>& indices)
    : QDialog(padre) {
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("🗑"), .titulo = QStringLiteral("Eliminar nota"), .ancho_minimo = 460});
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Elige cuál nota eliminar:"), QStringLiteral("etiqueta")));
    for (int n : indices) {
        auto* fila = new QHBoxLayout;
        fila->setSpacing(8);
        auto* texto = marco_qt::etiqueta(QStringLiteral("📝  %1").arg(notas.value(n - 1)));
        texto->setWordWrap(true);
        fila->addWidget(texto, 1);
        // n is captured by value, giving each button its own slot number. Closing the dialog by
        // other means leaves elegida_ untouched, which the caller reads as no choice.
        auto* b = marco_qt::boton(QStringLiteral("Eliminar"), PELIGRO, [this, n] {
            elegida_ = n;
            accept();
        });
        botones.append(b);
        fila->addWidget(b);
        cuerpo->addLayout(fila);
    }
    cuerpo->addStretch(1);
    cuerpo->addLayout(marco_qt::fila_de_botones({marco_qt::boton_cerrar(this)}));
}

// The list is built on the first call and shared afterwards. Its order is also the order of the
// buttons in the grid, and the entry without a value stands for cancelling.
const QList<DialogoTurnoAbierto::Opcion>& DialogoTurnoAbierto::OPCIONES() {
    // The two blues are the factory ones, fixed before any saved system colour is applied.
    static const QList<Opcion> opciones = {
        {QStringLiteral("Cambiar y hacer corte de caja"), QStringLiteral("corte"), EXITO, QStringLiteral("white")},
        {QStringLiteral("Solo hacer corte de caja"), QStringLiteral("solo_corte"), PRIMARIO_DE_FABRICA,
         QStringLiteral("white")},
        {QStringLiteral("Solo cambiar de usuario"), QStringLiteral("cambiar"), QStringLiteral("#e3f2fd"),
         PRIMARIO_OSCURO_DE_FABRICA},
        {QStringLiteral("Cancelar"), std::nullopt, FONDO_ALT, QStringLiteral("#333333")},
    };
    return opciones;
}

DialogoTurnoAbierto::DialogoTurnoAbierto(QWidget* padre) : QDialog(padre) {
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("💰"),
                                                 .titulo = QStringLiteral("Turno de caja abierto"),
                                                 .ancho_minimo = 480});
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Hay un turno de caja abierto. ¿Qué quieres hacer?")));
    cuerpo->addSpacing(14);
    auto* rejilla = new QGridLayout;
    rejilla->setHorizontalSpacing(10);
    rejilla->setVerticalSpacing(10);
    rejilla->setColumnStretch(0, 1);
    rejilla->setColumnStretch(1, 1);
    int i = 0;
    for (const Opcion& o : OPCIONES()) {
        auto* b = marco_qt::boton(o.texto, o.fondo, [this, valor = o.valor] {
            // The choice is stored before done() ends the dialog. Options with a value finish with
            // 1, the accepted result, and cancelling finishes with 0.
            eleccion_ = valor;
            done(valor ? 1 : 0);
        }, {.color_texto = o.color_texto});
        // Fills two columns row by row: options 0 and 1 go in the first row, 2 and 3 in the
        // second.
        rejilla->addWidget(b, i / 2, i % 2);
        botones.append(b);
        ++i;
    }
    cuerpo->addLayout(rejilla);
    rejilla_ = rejilla;
}

void DialogoTurnoAbierto::showEvent(QShowEvent* evento) {
    // Equal columns wide enough for the longest caption, measured once the sheet gave the buttons
    // their padding and bold font (before that the captions measure narrower and got cut).
    int ancho = 0;
    for (QPushButton* b : std::as_const(botones)) ancho = std::max(ancho, b->sizeHint().width());
    rejilla_->setColumnMinimumWidth(0, ancho);
    rejilla_->setColumnMinimumWidth(1, ancho);
    // Makes the layout take in the new column widths at once, so that adjustSize computes the
    // dialog's size from them.
    layout()->activate();
    adjustSize();
    QDialog::showEvent(evento);
}
