/*
 * Shows one pet's medical record in a modal dialog and opens from it the forms that add
 * consultations and applications. A caller goes through abrir_expediente, which builds
 * DialogoHistoriaClinica; that dialog keeps only the pet's id and reads the rest from Database
 * whenever it refreshes. Each form writes its row itself, raises guardado_ and accepts, and the
 * record then reloads its tables, summary and weight line. Dates travel as yyyy-MM-dd text, so
 * they can be compared as strings. Several lists are matched by position, so their order is part
 * of the contract between the forms and the code that saves them.
 */
#include "qt_ui/kit/campos_qt.h"
#include "qt_ui/clinica/expediente_qt.h"

#include "documents/reporte.h"
#include "qt_ui/kit/descarte_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/limites_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/database.h"
#include "store/reloj.h"
#include "store/utilidades.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

using namespace estilos_qt;

namespace expediente_qt {

// Matched by position in hoja_de_pestanas: the first colour goes to the first tab and the second
// to the last, so this order has to follow the order of the addTab calls.
const QStringList COLORES_PESTANAS{QStringLiteral("#ff9800"), QStringLiteral("#00bcd4")};

// The order is binding: DialogoConsulta makes one editor per entry and its guardar reads them back
// as t[0] to t[4]. Moving an entry here alone would save a text under the wrong field, and
// removing one would index past the end.
const QList<std::tuple<QString, QString, int>> CAMPOS_CONSULTA{
    {QStringLiteral("motivo"), QStringLiteral("Motivo de la visita"), 60},
    {QStringLiteral("exploracion"), QStringLiteral("Exploración"), 80},
    {QStringLiteral("diagnostico"), QStringLiteral("Diagnóstico"), 60},
    {QStringLiteral("tratamiento"), QStringLiteral("Tratamiento"), 80},
    {QStringLiteral("indicaciones"), QStringLiteral("Indicaciones para el dueño"), 80},
};

// Months are fixed counts of days added to the application date, not calendar months: "En 1 mes"
// from 1 March gives 31 March. The entry without days unticks the booster box.
const QList<QPair<QString, std::optional<int>>> ATAJOS_REFUERZO{
    {QStringLiteral("Sin refuerzo"), std::nullopt}, {QStringLiteral("En 21 días"), 21},
    {QStringLiteral("En 1 mes"), 30},               {QStringLiteral("En 3 meses"), 90},
    {QStringLiteral("En 6 meses"), 180},            {QStringLiteral("En 1 año"), 365},
};

QString recortar(const QString& texto, int largo) {
    QString t = texto;
    // The pair goes first so that a Windows line break becomes one space; replacing the single
    // characters first would leave two.
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t = t.trimmed();
    if (t.size() <= largo) return t;
    // One place is kept for the ellipsis: with a limit of 44, a text of 50 characters keeps its
    // first 43 plus "…", while one of exactly 44 was returned whole above.
    return t.left(largo - 1) + QStringLiteral("…");
}

// Year-first dates with padded zeros sort as text just as they do in time, so no parsing is
// needed. A booster due today already counts as overdue because of the <=, and an application
// without a booster date is not overdue.
bool refuerzo_vencido(const Fila& aplicacion) {
    const QString refuerzo = aplicacion.texto(QStringLiteral("fecha_refuerzo"));
    return !refuerzo.isEmpty() && refuerzo <= reloj::hoy().toString(QStringLiteral("yyyy-MM-dd"));
}

// Relies on the rows coming oldest first, since last() is taken as the newest weight and first()
// as the starting point. With fewer than two rows there is nothing to compare, and a hint is
// returned instead.
QString texto_de_la_curva(const Filas& curva) {
    if (curva.size() < 2) return QStringLiteral("Peso: hacen falta al menos dos consultas con peso para ver si sube o baja.");
    QStringList puntos;
    // Lists the last six points at most: with 9 rows it starts at index 3, and with 4 rows the max
    // keeps it from going below 0.
    for (qsizetype i = std::max<qsizetype>(0, curva.size() - 6); i < curva.size(); ++i)
        puntos << QStringLiteral("%1: %2").arg(curva[i].texto(QStringLiteral("fecha")).left(10),
                                              utilidades::formato_peso(curva[i].valor(QStringLiteral("peso_kg"))));
    // Measured against the first row of the whole curve, not the first of the points listed, which
    // is what "desde la primera" tells the user. The sign picks the word, so the amount is printed
    // without it: from 4 to 4.6 gives "subió" and 0.6.
    const double diferencia = curva.last().real(QStringLiteral("peso_kg")) - curva.first().real(QStringLiteral("peso_kg"));
    return QStringLiteral("Peso:  %1        (%2 %3 desde la primera)")
        .arg(puntos.join(QStringLiteral("  →  ")), diferencia > 0 ? QStringLiteral("subió") : QStringLiteral("bajó"),
             utilidades::formato_peso(std::abs(diferencia)));
}

QString hoja_de_pestanas(const QStringList& colores) {
    // Stylesheets need the alpha beside the three channels, so the hex colour is split up: #ff9800
    // with alpha 90 becomes rgba(255, 152, 0, 90). The alpha runs from 0 to 255.
    const auto rgba = [](const QString& color, int alfa) {
        const QColor c(color);
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alfa);
    };
    QString hoja = QStringLiteral(
        "QTabBar::tab { padding: 6px 8px; margin-right: 4px; border-top-left-radius: 6px; "
        "border-top-right-radius: 6px; }\n");
    // Qt's :first and :last states reach the two tabs without naming them. A tab between them
    // would get no colour from here, and colours beyond the second are ignored.
    const QStringList posiciones{QStringLiteral("first"), QStringLiteral("last")};
    for (int i = 0; i < posiciones.size() && i < colores.size(); ++i) {
        const QString& p = posiciones[i];
        hoja += QStringLiteral("QTabBar::tab:%1 { background: %2; }\n").arg(p, rgba(colores[i], 90));
        hoja += QStringLiteral("QTabBar::tab:%1:hover { background: %2; }\n").arg(p, rgba(colores[i], 160));
        // Comes after the hover rule on purpose: both are equally specific and the later one wins,
        // so the selected tab keeps its solid colour under the mouse.
        hoja += QStringLiteral("QTabBar::tab:%1:selected { background: %2; color: %3; }\n").arg(p, colores[i], TEXTO);
    }
    return hoja;
}

namespace {

// The column name is captured by value because the returned function lives on in the column
// definition after this call has ended.
tablas_qt::Valor corto(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(recortar(f.texto(columna))); };
}
// Serves as the sort key of columns that draw formatted text. Sorted as text, a weight of 10 would
// come before one of 9.
tablas_qt::Valor numero(const QString& columna) {
    return [columna](const Fila& f) { return QVariant(f.real(columna)); };
}
// A missing temperature gives an empty string rather than 0, and DialogoVerConsulta tests for that
// emptiness to show a dash. The 'g' format drops trailing zeros, so 38.50 reads "38.5".
QString temperatura(const Fila& f) {
    return f.es_nulo(QStringLiteral("temperatura")) ? QString()
                                                     : QString::number(f.real(QStringLiteral("temperatura")), 'g', 6);
}

QDateEdit* campo_fecha(QWidget* padre) { return campos_qt::campo_fecha(padre); }

QPushButton* boton_gris(const QString& texto, std::function<void()> al_pulsar, bool chico = false) {
    return _boton(texto, FONDO_ALT, std::move(al_pulsar), QStringLiteral("#333333"), chico);
}

// The blank first entry made by _armar_doctores carries an invalid QVariant, which becomes nullopt
// here: the row is then saved with no vet instead of with id 0.
std::optional<qint64> doctor_de(const QComboBox* lista) {
    const QVariant v = lista->currentData();
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toLongLong();
}

}  // namespace

// The date is cut to 16 characters, which for a "yyyy-MM-dd HH:mm:ss" value leaves out the
// seconds. Free texts go through corto, because a line break or a long paragraph would not fit a
// table row. Weight and temperature draw text but sort by their number.
QList<Columna> COLUMNAS_CONSULTAS() {
    using tablas_qt::campo;
    return {
        {.etiqueta = QStringLiteral("Fecha"),
         .dibujar = [](const Fila& f) { return QVariant(f.texto(QStringLiteral("fecha")).left(16)); }, .ancho = 140,
         .centrada = true},
        {.etiqueta = QStringLiteral("Motivo"), .dibujar = corto(QStringLiteral("motivo")), .ancho = 190},
        {.etiqueta = QStringLiteral("Diagnóstico"), .dibujar = corto(QStringLiteral("diagnostico")), .ancho = 210},
        {.etiqueta = QStringLiteral("Peso"),
         .dibujar = [](const Fila& f) { return QVariant(utilidades::formato_peso(f.valor(QStringLiteral("peso_kg")))); },
         .ancho = 80, .ordenar = numero(QStringLiteral("peso_kg")), .centrada = true},
        {.etiqueta = QStringLiteral("Temp."), .dibujar = [](const Fila& f) { return QVariant(temperatura(f)); },
         .ancho = 70, .ordenar = numero(QStringLiteral("temperatura")), .centrada = true},
        {.etiqueta = QStringLiteral("Atendió"), .dibujar = campo(QStringLiteral("doctor")), .ancho = 160},
        {.etiqueta = QStringLiteral("Próxima"), .dibujar = campo(QStringLiteral("proxima_revision")), .ancho = 110,
         .centrada = true},
    };
}

QList<Columna> COLUMNAS_CARNET() {
    using tablas_qt::campo;
    return {
        {.etiqueta = QStringLiteral("Aplicada"), .dibujar = campo(QStringLiteral("fecha_aplicacion")), .ancho = 110,
         .centrada = true},
        {.etiqueta = QStringLiteral("Tipo"),
         .dibujar = [](const Fila& f) {
             const QString tipo = f.texto(QStringLiteral("tipo"));
             // A type without a label shows its raw key, so an unexpected value in the row is
             // still visible.
             return QVariant(utilidades::ETIQUETA_APLICACION.value(tipo, tipo));
         },
         .ancho = 130, .centrada = true},
        {.etiqueta = QStringLiteral("Producto"), .dibujar = campo(QStringLiteral("nombre")), .ancho = 220},
        {.etiqueta = QStringLiteral("Lote"), .dibujar = campo(QStringLiteral("lote")), .ancho = 110, .centrada = true},
        {.etiqueta = QStringLiteral("Refuerzo"), .dibujar = campo(QStringLiteral("fecha_refuerzo")), .ancho = 110,
         .centrada = true},
        {.etiqueta = QStringLiteral("Aplicó"), .dibujar = campo(QStringLiteral("doctor")), .ancho = 180},
    };
}

// Works character by character: a space becomes "_", and what is not a letter, digit, "_" or "-"
// is dropped. "Luna / 2" turns into "Luna__2", since both spaces survive and the slash does not.
// Accented letters count as letters and stay.
QString nombre_del_carnet(const QString& nombre_mascota) {
    QString limpio;
    for (const QChar c : nombre_mascota) {
        if (c == QLatin1Char(' ')) limpio += QLatin1Char('_');
        else if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')) limpio += c;
    }
    // Cut after the cleaning, so that dropped characters do not use up the 60 places.
    limpio = limpio.left(60);
    // A name made only of symbols, or an empty one, leaves nothing; the fallback gives
    // "carnet_mascota.pdf".
    if (limpio.isEmpty()) limpio = QStringLiteral("mascota");
    return QStringLiteral("carnet_%1.pdf").arg(limpio);
}

// The subtitle has three cases. Absent means no label and a null pointer in the result; empty
// means a label that exists but shows nothing, for a caller that fills it later; any other text is
// shown as it is.
std::pair<QVBoxLayout*, QLabel*> _cabecera(QDialog* dialogo, const QString& texto, const QString& emoji,
                                           const std::optional<QString>& subtitulo, int ancho_minimo) {
    // The frame leaves out an empty subtitle; a placeholder keeps the label, emptied at once.
    auto* cuerpo = marco_qt::armar_marco(dialogo, {.emoji = emoji, .titulo = texto,
                                                   .subtitulo = subtitulo ? (subtitulo->isEmpty() ? QStringLiteral(" ") : *subtitulo)
                                                                          : QString(),
                                                   .color = PRIMARIO, .pt_titulo = 14, .peso_titulo = 600,
                                                   .relleno = {24, 18, 24, 16}, .margenes = {24, 18, 24, 20},
                                                   .ancho_minimo = ancho_minimo});
    QLabel* sub = nullptr;
    if (subtitulo) {
        // Found by its object name, so it depends on armar_marco naming the label "subtitulo". If
        // it is not found the result holds null, which is why refrescar checks before writing.
        sub = dialogo->findChild<QLabel*>(QStringLiteral("subtitulo"));
        if (sub) sub->setText(*subtitulo);
    }
    return {cuerpo, sub};
}

// Adds nothing when the field is empty or only spaces, so a pet without allergies gets neither
// banner nor gap.
void _aviso_de_alergias(QVBoxLayout* v, const Fila& mascota) {
    const QString alergias = mascota.texto(QStringLiteral("alergias")).trimmed();
    if (alergias.isEmpty()) return;
    // Both forms look this label up by the name "alergias" to fill ui.alergias. Changing it here
    // alone would leave that pointer null even with the banner on screen.
    auto* aviso = marco_qt::etiqueta(QStringLiteral("⚠  Alergias: %1").arg(alergias), QStringLiteral("alergias"));
    aviso->setWordWrap(true);
    estilo_propio(aviso, QStringLiteral("background: #ffebee; color: %1; font-weight: 600; padding: 8px 12px; "
                                        "border-radius: 6px;")
                             .arg(PELIGRO));
    v->addWidget(aviso);
    v->addSpacing(12);
}

QLabel* _etiqueta(const QString& texto, bool ayuda) {
    auto* l = marco_qt::etiqueta(texto, ayuda ? QStringLiteral("ayuda") : QStringLiteral("etiqueta"));
    l->setWordWrap(true);
    return l;
}

QPushButton* _boton(const QString& texto, const QString& fondo, std::function<void()> al_pulsar,
                    const QString& color_texto, bool chico) {
    return marco_qt::boton(texto, fondo, std::move(al_pulsar), {.color_texto = color_texto, .alto = chico ? 26 : 34});
}

// The blank entry comes first and a new combo box starts on its first item, so no vet is chosen
// until the user picks one. The other entries carry the doctor's id as their data, which doctor_de
// reads back.
QComboBox* _armar_doctores(Database& db, QWidget* padre) {
    auto* lista = new QComboBox(padre);
    lista->addItem(QString(), QVariant());
    for (const Fila& d : db.listar_doctores())
        lista->addItem(d.texto(QStringLiteral("nombre_completo")), d.entero(QStringLiteral("id")));
    return lista;
}

namespace {
// The record is modal: the caller refreshes its own list once it closes.
void mostrar_expediente(QWidget* padre, Database& db, const Fila& mascota) {
    DialogoHistoriaClinica d(padre, db, mascota);
    d.exec();
}
}  // namespace

// Returns a reference to the stored function, so assigning to the result changes what later
// callers open. The local static is built on the first call and therefore does not depend on the
// initialisation order of other files.
AbridorExpediente& abrir_expediente() {
    static AbridorExpediente abridor = mostrar_expediente;
    return abridor;
}

}  // namespace expediente_qt

using namespace expediente_qt;

// ---- the record ----

DialogoHistoriaClinica::DialogoHistoriaClinica(QWidget* padre, Database& db, const Fila& mascota)
    : DialogoQueCabe(padre), db_(db), mascota_id_(mascota.entero(QStringLiteral("id"))) {
    // The breed is added only when there is one: "Luna · Gato (Siamés)", or just "Luna · Gato",
    // with no empty brackets.
    QString texto = QStringLiteral("%1 · %2").arg(mascota.texto(QStringLiteral("nombre")),
                                                 mascota.texto(QStringLiteral("especie")));
    if (const QString raza = mascota.texto(QStringLiteral("raza")); !raza.isEmpty())
        texto += QStringLiteral(" (%1)").arg(raza);
    // An empty subtitle is passed, not an absent one: the label has to exist now so that refrescar
    // can write the summary into it.
    auto [cuerpo, sub] = _cabecera(this, texto, QStringLiteral("📋"), QString());
    resumen = sub;
    setWindowTitle(QStringLiteral("Historia clínica de %1").arg(mascota.texto(QStringLiteral("nombre"))));
    resize(1040, 660);

    auto* fila = new QHBoxLayout;
    boton_consulta = _boton(QStringLiteral("+ Nueva consulta"), EXITO, [this] { nueva_consulta(); });
    boton_vacuna = _boton(QStringLiteral("💉 Registrar vacuna"), PRIMARIO, [this] { nueva_aplicacion(); });
    boton_carnet = boton_gris(QStringLiteral("🖨 Imprimir carnet"), [this] { imprimir_carnet(); });
    for (QPushButton* b : {boton_consulta, boton_vacuna, boton_carnet}) fila->addWidget(b);
    fila->addStretch(1);
    cuerpo->addLayout(fila);
    cuerpo->addSpacing(8);

    pestanas = new QTabWidget(this);
    pestanas->tabBar()->setStyleSheet(hoja_de_pestanas());
    modelo_consultas = new ModeloTabla(COLUMNAS_CONSULTAS(), {}, nullptr, nullptr, this);
    // The proxy is kept along with the view because ver_consulta needs both, and the model, to get
    // from the selected row to its data once the table has been sorted.
    std::tie(tabla_consultas, proxy_consultas) =
        tablas_qt::armar_tabla(modelo_consultas, [this] { ver_consulta(); });
    modelo_carnet = new ModeloTabla(
        COLUMNAS_CARNET(), {},
        [](const Fila& f) -> std::optional<QString> {
            // Only an overdue booster returns a colour; without a value the row gets none.
            if (refuerzo_vencido(f)) return PELIGRO;
            return std::nullopt;
        },
        nullptr, this);
    tabla_carnet = tablas_qt::armar_tabla(modelo_carnet).first;
    // The order of these two calls decides which colour of COLORES_PESTANAS each tab gets.
    pestanas->addTab(tabla_consultas, QStringLiteral("  Consultas  "));
    pestanas->addTab(tabla_carnet, QStringLiteral("  Vacunas y desparasitación  "));
    cuerpo->addWidget(pestanas, 1);

    curva = _etiqueta(QString(), true);
    cuerpo->addWidget(curva);
    cuerpo->addLayout(marco_qt::fila_de_botones({boton_gris(QStringLiteral("Cerrar"), [this] { reject(); })}));
    // Has to come last: refrescar writes into both models, the summary and the weight line, and
    // all of them are created above.
    refrescar();
}

// Reads everything again instead of adding the new row by hand, because one saved form can change
// the tables, the count and the weight line together. It is called at the end of the constructor
// and after a form has saved.
void DialogoHistoriaClinica::refrescar() {
    const Filas consultas = db_.consultas_de_mascota(mascota_id_);
    modelo_consultas->poner(consultas);
    modelo_carnet->poner(db_.aplicaciones_de_mascota(mascota_id_));
    if (resumen) resumen->setText(_resumen(static_cast<int>(consultas.size())));
    curva->setText(texto_de_la_curva(db_.curva_de_peso(mascota_id_)));
}

// The pet is read again on each call instead of keeping the row given to the constructor, so the
// age and weight shown are the stored ones. If the pet is no longer there, the owner is left blank
// and only the count follows.
QString DialogoHistoriaClinica::_resumen(int consultas) {
    const auto m = db_.obtener_mascota(mascota_id_);
    QStringList partes{QStringLiteral("Dueño: %1").arg(m ? m->texto(QStringLiteral("duenio")) : QString())};
    if (m) {
        // The initialiser runs before the condition, so edad_en_palabras is also called with an
        // empty birth date; the test after it is what keeps the age out in that case.
        if (const QString edad = utilidades::edad_en_palabras(m->texto(QStringLiteral("fecha_nacimiento")));
            !m->texto(QStringLiteral("fecha_nacimiento")).isEmpty() && !edad.isEmpty())
            partes << QStringLiteral("Edad: %1").arg(edad);
        // A weight of 0 is treated as not recorded and left out.
        if (m->real(QStringLiteral("peso_kg")) != 0)
            partes << QStringLiteral("Peso actual: %1").arg(utilidades::formato_peso(m->valor(QStringLiteral("peso_kg"))));
    }
    // Only exactly one takes the singular: "1 consulta", but "0 consultas" and "3 consultas".
    partes << QStringLiteral("%1 consulta%2").arg(consultas).arg(consultas == 1 ? QString() : QStringLiteral("s"));
    return partes.join(QStringLiteral("   ·   "));
}

// The form gets a freshly read pet, so its allergy banner and last weight are current. If the pet
// is gone nothing opens, and a cancelled form causes no reload.
void DialogoHistoriaClinica::nueva_consulta() {
    const auto m = db_.obtener_mascota(mascota_id_);
    if (!m) return;
    DialogoConsulta d(this, db_, *m);
    if (d.exec() == QDialog::Accepted && d.guardado()) refrescar();
}

// Follows the same steps as nueva_consulta: read the pet again, open the form, and reload only
// after a save.
void DialogoHistoriaClinica::nueva_aplicacion() {
    const auto m = db_.obtener_mascota(mascota_id_);
    if (!m) return;
    DialogoAplicacion d(this, db_, *m);
    if (d.exec() == QDialog::Accepted && d.guardado()) refrescar();
}

void DialogoHistoriaClinica::ver_consulta() {
    const auto fila = tablas_qt::fila_elegida(tabla_consultas, proxy_consultas, modelo_consultas);
    if (!fila) return;
    // The selected row only supplies the id; the consultation is read in full from the database,
    // and if it is not found nothing opens. Viewing changes nothing, so no refresh follows.
    const auto consulta = db_.obtener_consulta(fila->entero(QStringLiteral("id")));
    if (!consulta) return;
    DialogoVerConsulta d(this, *consulta);
    d.exec();
}

// The card is drawn from applications read at this moment, not from the table, so sorting or
// selecting there does not affect the print.
void DialogoHistoriaClinica::imprimir_carnet() {
    const auto m = db_.obtener_mascota(mascota_id_);
    if (!m) return;
    const QImage imagen =
        reporte::generar_carnet_imagen(reporte_salida_qt::nombre_negocio(db_), *m, db_.aplicaciones_de_mascota(mascota_id_),
                                       900, reporte_salida_qt::logo_del_reporte(db_));
    reporte_salida_qt::mostrar_reporte(this, db_, imagen, nombre_del_carnet(m->texto(QStringLiteral("nombre"))));
}

// ---- one consultation, read-only ----

DialogoVerConsulta::DialogoVerConsulta(QWidget* padre, const Fila& consulta) : QDialog(padre) {
    const QString fecha = consulta.texto(QStringLiteral("fecha"));
    // The header shows the first 16 characters of the date and the window title the first 10, that
    // is, the day alone.
    auto [cuerpo, sub] = _cabecera(this, QStringLiteral("%1 · %2").arg(consulta.texto(QStringLiteral("mascota")), fecha.left(16)),
                                   QStringLiteral("🩺"), std::nullopt, 560);
    setWindowTitle(QStringLiteral("Consulta del %1").arg(fecha.left(10)));

    const auto o_raya = [](const QString& t) { return t.isEmpty() ? QStringLiteral("—") : t; };
    const QString peso = utilidades::formato_peso(consulta.valor(QStringLiteral("peso_kg")));
    const QString temp = temperatura(consulta);
    auto* hechos = new QHBoxLayout;
    hechos->setSpacing(24);
    // The temperature needs its own check for empty: passed through o_raya after adding the unit,
    // a missing value would show " °C" instead of the dash.
    const QList<QPair<QString, QString>> filas{
        {QStringLiteral("Atendió"), o_raya(consulta.texto(QStringLiteral("doctor")))},
        {QStringLiteral("Peso"), o_raya(peso)},
        {QStringLiteral("Temperatura"), temp.isEmpty() ? QStringLiteral("—") : QStringLiteral("%1 °C").arg(temp)},
    };
    for (const auto& [rotulo, valor] : filas) {
        auto* caja = new QVBoxLayout;
        caja->addWidget(_etiqueta(rotulo, true));
        auto* v = marco_qt::etiqueta(valor);
        estilo_propio(v, QStringLiteral("font-weight: 600;"));
        caja->addWidget(v);
        datos << v;
        hechos->addLayout(caja);
    }
    hechos->addStretch(1);
    cuerpo->addLayout(hechos);

    const QList<QPair<QString, QString>> secciones_{
        {QStringLiteral("motivo"), QStringLiteral("Motivo")},
        {QStringLiteral("exploracion"), QStringLiteral("Exploración")},
        {QStringLiteral("diagnostico"), QStringLiteral("Diagnóstico")},
        {QStringLiteral("tratamiento"), QStringLiteral("Tratamiento")},
        {QStringLiteral("indicaciones"), QStringLiteral("Indicaciones")},
        {QStringLiteral("proxima_revision"), QStringLiteral("Próxima revisión")},
    };
    // Sections without text are skipped along with their caption and gap, so secciones may hold
    // fewer labels than this list has entries. Don't index it by the position in the list.
    for (const auto& [clave, rotulo] : secciones_) {
        const QString texto = consulta.texto(clave);
        if (texto.isEmpty()) continue;
        cuerpo->addSpacing(8);
        auto* r = _etiqueta(rotulo);
        secciones << r;
        cuerpo->addWidget(r);
        auto* t = _etiqueta(texto);
        // _etiqueta names the label "etiqueta", as it does the captions; clearing the name keeps
        // the body text from being taken for one.
        t->setObjectName(QString());
        t->setTextInteractionFlags(Qt::TextSelectableByMouse);
        cuerpo->addWidget(t);
    }
    cuerpo->addStretch(1);
    cuerpo->addLayout(marco_qt::fila_de_botones({boton_gris(QStringLiteral("Cerrar"), [this] { reject(); })}));
}

// ---- a new consultation ----

void DialogoConsulta::reject() {
    // Cancel, Escape and the window's close button all end up in reject, so this one check covers
    // them. Saving goes through accept and does not ask.
    if (VigiaDeCambios::deja_cerrar(this)) QDialog::reject();
}

DialogoConsulta::DialogoConsulta(QWidget* padre, Database& db, const Fila& mascota)
    : QDialog(padre), db_(db), mascota_id_(mascota.entero(QStringLiteral("id"))) {
    // No pointer is kept here: reject asks through the static deja_cerrar, passing this same
    // dialog.
    new VigiaDeCambios(this);
    const QString nombre = mascota.texto(QStringLiteral("nombre"));
    auto [cuerpo, sub] = _cabecera(
        this, QStringLiteral("Consulta de %1 (%2)").arg(nombre, mascota.texto(QStringLiteral("especie"))), QStringLiteral("🩺"), std::nullopt, 600);
    setWindowTitle(QStringLiteral("Consulta de %1").arg(nombre));
    _aviso_de_alergias(cuerpo, mascota);
    // Has to follow _aviso_de_alergias, which creates the label only when the pet has allergies.
    ui.alergias = findChild<QLabel*>(QStringLiteral("alergias"));

    auto* g = new QGridLayout;
    ui.doctor = _armar_doctores(db, this);
    ui.peso = new QLineEdit(this);
    ui.temperatura = new QLineEdit(this);
    // Wrapping captions make a grid row guess its height wrong; these are short.
    for (const auto& [c, texto] : {std::pair{0, QStringLiteral("Atiende")}, std::pair{1, QStringLiteral("Peso (kg)")},
                                   std::pair{2, QStringLiteral("Temperatura (°C)")}}) {
        auto* l = _etiqueta(texto);
        l->setWordWrap(false);
        g->addWidget(l, 0, c);
    }
    g->addWidget(ui.doctor, 1, 0);
    g->addWidget(ui.peso, 1, 1);
    g->addWidget(ui.temperatura, 1, 2);
    // The last known weight is a hint under the field, not a prefilled value, so an old weight is
    // not saved as if it had been measured today. A stored 0 shows no hint.
    if (mascota.real(QStringLiteral("peso_kg")) != 0)
        g->addWidget(_etiqueta(QStringLiteral("Último: %1").arg(utilidades::formato_peso(mascota.valor(QStringLiteral("peso_kg")))), true),
                     2, 1);
    for (int c = 0; c < 3; ++c) g->setColumnStretch(c, 1);
    cuerpo->addLayout(g);

    for (const auto& [clave, rotulo, alto] : CAMPOS_CONSULTA) {
        cuerpo->addSpacing(8);
        cuerpo->addWidget(_etiqueta(rotulo));
        auto* t = new QPlainTextEdit(this);
        t->setFixedHeight(alto);
        limites_qt::limitar(t, utilidades::LARGO_NOTAS);
        cuerpo->addWidget(t);
        // Appended in the order of CAMPOS_CONSULTA; guardar depends on it.
        ui.textos << t;
    }

    cuerpo->addSpacing(10);
    ui.con_revision = new QCheckBox(QStringLiteral("Citar para una revisión de seguimiento"), this);
    ui.fecha_revision = campo_fecha(this);
    // Set by hand because toggled fires only on a change, and the box starts unticked. Without
    // this line the date could be edited before the box is ticked.
    ui.fecha_revision->setEnabled(false);
    connect(ui.con_revision, &QCheckBox::toggled, ui.fecha_revision, &QWidget::setEnabled);
    cuerpo->addWidget(ui.con_revision);
    cuerpo->addWidget(ui.fecha_revision);
    cuerpo->addWidget(_etiqueta(QStringLiteral("Si la marcas, la visita aparece en «Por llamar» el día que toque, con el "
                                               "teléfono del dueño. Se quita sola cuando el animal vuelve."),
                                true));

    cuerpo->addSpacing(16);
    ui.guardar = _boton(QStringLiteral("Guardar consulta"), EXITO, [this] { guardar(); });
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.guardar, boton_gris(QStringLiteral("Cancelar"), [this] { reject(); })}));
}

// The tick decides, not the date field: that field always holds some date, so an unticked box has
// to give empty text or every consultation would carry a follow-up.
QString DialogoConsulta::proxima_revision() const {
    return ui.con_revision->isChecked() ? ui.fecha_revision->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

void DialogoConsulta::guardar() {
    // A blank weight or temperature goes on as an invalid QVariant, so that "not measured" differs
    // from any typed value. Otherwise the trimmed text is handed over as typed, without conversion
    // to a number here.
    const auto o_nada = [](const QLineEdit* l) {
        const QString t = l->text().trimmed();
        return t.isEmpty() ? QVariant() : QVariant(t);
    };
    // The positions used below follow CAMPOS_CONSULTA: 0 reason, 1 examination, 2 diagnosis, 3
    // treatment, 4 instructions.
    QStringList t;
    for (const QPlainTextEdit* e : ui.textos) t << e->toPlainText().trimmed();
    try {
        db_.registrar_consulta(mascota_id_, {.doctor_id = doctor_de(ui.doctor),
                                             .motivo = t[0],
                                             .peso_kg = o_nada(ui.peso),
                                             .temperatura = o_nada(ui.temperatura),
                                             .exploracion = t[1],
                                             .diagnostico = t[2],
                                             .tratamiento = t[3],
                                             .indicaciones = t[4],
                                             .proxima_revision = proxima_revision()});
    } catch (const ErrorValidacion& e) {
        // A refused value leaves the form open with everything typed still in it, and guardado_
        // stays false, so the user can correct it and save again.
        dialogos_qt::showerror(QStringLiteral("No se pudo guardar"), e.mensaje(), this);
        return;
    }
    // Reached only when registrar_consulta did not throw; nueva_consulta checks this flag after
    // exec before it reloads the record.
    guardado_ = true;
    accept();
}

// ---- a new application ----

void DialogoAplicacion::reject() {
    if (VigiaDeCambios::deja_cerrar(this)) QDialog::reject();
}

DialogoAplicacion::DialogoAplicacion(QWidget* padre, Database& db, const Fila& mascota)
    : QDialog(padre), db_(db), mascota_id_(mascota.entero(QStringLiteral("id"))) {
    new VigiaDeCambios(this);
    const QString nombre = mascota.texto(QStringLiteral("nombre"));
    auto [cuerpo, sub] = _cabecera(this, QStringLiteral("Aplicación a %1").arg(nombre), QStringLiteral("💉"), std::nullopt, 560);
    _aviso_de_alergias(cuerpo, mascota);
    ui.alergias = findChild<QLabel*>(QStringLiteral("alergias"));

    auto* tipos = new QHBoxLayout;
    // The group makes the types exclude each other, so checking one unchecks the rest.
    auto* grupo = new QButtonGroup(this);
    for (const QString& clave : utilidades::TIPOS_APLICACION) {
        auto* r = new QRadioButton(utilidades::ETIQUETA_APLICACION.value(clave, clave), this);
        grupo->addButton(r);
        tipos->addWidget(r);
        ui.tipos << r;
    }
    tipos->addStretch(1);
    // One type is checked from the start, so tipo() has an answer without a click. first() needs a
    // non-empty list, so TIPOS_APLICACION must keep at least one entry.
    ui.tipos.first()->setChecked(true);
    cuerpo->addLayout(tipos);

    cuerpo->addSpacing(10);
    ui.nombre = new QLineEdit(this);
    ui.lote = new QLineEdit(this);
    cuerpo->addWidget(_etiqueta(QStringLiteral("¿Qué se aplicó? *")));
    cuerpo->addWidget(ui.nombre);
    cuerpo->addWidget(_etiqueta(QStringLiteral("Triple felina, Rabia, Parvovirus, Praziquantel…"), true));
    cuerpo->addWidget(_etiqueta(QStringLiteral("Lote del frasco")));
    cuerpo->addWidget(ui.lote);
    cuerpo->addWidget(_etiqueta(QStringLiteral("Si algún día retiran un lote, esto dice a quién se le puso."), true));

    cuerpo->addSpacing(10);
    auto* g = new QGridLayout;
    auto* rotulo_fecha = _etiqueta(QStringLiteral("Fecha de aplicación"));
    rotulo_fecha->setWordWrap(false);
    ui.fecha_aplicacion = campo_fecha(this);
    ui.lleva_refuerzo = new QCheckBox(QStringLiteral("Lleva refuerzo"), this);
    ui.fecha_refuerzo = campo_fecha(this);
    // Matches the unticked box, as the toggled signal below reports only later changes.
    ui.fecha_refuerzo->setEnabled(false);
    connect(ui.lleva_refuerzo, &QCheckBox::toggled, ui.fecha_refuerzo, &QWidget::setEnabled);
    g->addWidget(rotulo_fecha, 0, 0);
    g->addWidget(ui.fecha_aplicacion, 1, 0);
    g->addWidget(ui.lleva_refuerzo, 0, 1);
    g->addWidget(ui.fecha_refuerzo, 1, 1);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);
    cuerpo->addLayout(g);

    auto* atajos = new QHBoxLayout;
    auto* rotulo_atajos = _etiqueta(QStringLiteral("Refuerzo:"), true);
    rotulo_atajos->setWordWrap(false);
    atajos->addWidget(rotulo_atajos);
    for (const auto& [rotulo, dias] : ATAJOS_REFUERZO) {
        // The days are captured by value: the click comes after the loop has ended, and each
        // button has to keep its own number.
        auto* b = boton_gris(rotulo, [this, dias] { poner_refuerzo(dias); }, true);
        atajos->addWidget(b);
        ui.atajos << b;
    }
    atajos->addStretch(1);
    cuerpo->addLayout(atajos);

    cuerpo->addSpacing(10);
    ui.doctor = _armar_doctores(db, this);
    cuerpo->addWidget(_etiqueta(QStringLiteral("¿Quién la aplicó?")));
    cuerpo->addWidget(ui.doctor);
    cuerpo->addWidget(_etiqueta(QStringLiteral("Notas")));
    ui.notas = new QPlainTextEdit(this);
    ui.notas->setFixedHeight(56);
    cuerpo->addWidget(ui.notas);

    cuerpo->addSpacing(16);
    ui.guardar = _boton(QStringLiteral("Guardar"), EXITO, [this] { guardar(); });
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.guardar, boton_gris(QStringLiteral("Cancelar"), [this] { reject(); })}));
}

// The radio buttons were added in the order of TIPOS_APLICACION, so the index of the checked one
// gives its key. The first key is the fallback if none is checked.
QString DialogoAplicacion::tipo() const {
    for (int i = 0; i < ui.tipos.size(); ++i)
        if (ui.tipos[i]->isChecked()) return utilidades::TIPOS_APLICACION.value(i);
    return utilidades::TIPOS_APLICACION.value(0);
}

// Empty text means no booster, whatever the disabled date field holds; refuerzo_vencido relies on
// that emptiness.
QString DialogoAplicacion::fecha_refuerzo() const {
    return ui.lleva_refuerzo->isChecked() ? ui.fecha_refuerzo->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// Counts from the application date in the form, not from today, so a vaccine entered late still
// gets the right interval: 21 days from 1 March gives 22 March. Ticking the box also enables the
// date field through toggled. Without days the box is unticked and the date is left alone, since
// fecha_refuerzo no longer reads it.
void DialogoAplicacion::poner_refuerzo(std::optional<int> dias) {
    ui.lleva_refuerzo->setChecked(dias.has_value());
    if (dias) ui.fecha_refuerzo->setDate(ui.fecha_aplicacion->date().addDays(*dias));
}

void DialogoAplicacion::guardar() {
    try {
        // The application date is always sent, whereas the booster date and the vet may be empty.
        db_.registrar_aplicacion(mascota_id_, tipo(), ui.nombre->text(),
                                 {.lote = ui.lote->text(),
                                  .fecha_aplicacion = ui.fecha_aplicacion->date().toString(QStringLiteral("yyyy-MM-dd")),
                                  .fecha_refuerzo = fecha_refuerzo(),
                                  .doctor_id = doctor_de(ui.doctor),
                                  .notas = ui.notas->toPlainText().trimmed()});
    } catch (const ErrorValidacion& e) {
        // As in the consultation form, a refusal shows its message and keeps the form open with
        // its contents.
        dialogos_qt::showerror(QStringLiteral("No se pudo guardar"), e.mensaje(), this);
        return;
    }
    guardado_ = true;
    accept();
}
