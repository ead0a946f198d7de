/*
 * Keeps the program's colours and font family in shared variables and builds style-sheet text from
 * them. cargar_apariencia reads the stored settings and passes them to aplicar_color and
 * aplicar_apariencia, which write the variables; hoja and the other builders read them at the
 * moment they are called. A sheet is plain text once built, so after a change of look it has to be
 * built and set again. Settings that cannot be read fall back to default values instead of
 * stopping the caller.
 */
#include "qt_ui/kit/estilos_qt.h"

#include "plataforma/fuentes.h"
#include "qt_ui/kit/opciones_apariencia_qt.h"
#include "store/database.h"

#include <QApplication>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QWidget>

namespace estilos_qt {

namespace {

// Each channel must lie in 0 to 255 to fill exactly two digits; small values are padded, so {21,
// 101, 5} gives "#156505".
QString hex(const std::array<int, 3>& c) {
    return QStringLiteral("#%1%2%3")
        .arg(c[0], 2, 16, QLatin1Char('0'))
        .arg(c[1], 2, 16, QLatin1Char('0'))
        .arg(c[2], 2, 16, QLatin1Char('0'));
}

// A small triangle as a picture file the sheet can name (a sheet takes arrows only as images); drawn
// once per colour and direction into a folder that lives as long as the program. Empty when it cannot
// be written: the control then shows no arrow and still works.
QString flecha(bool arriba, const QString& color) {
    static QTemporaryDir carpeta;
    static QHash<QString, QString> hechas;
    // The "#" is dropped because the key is also the file name: an up arrow in "#6b7079" becomes
    // "arriba6b7079.png".
    const QString clave = (arriba ? QStringLiteral("arriba") : QStringLiteral("abajo")) + color.mid(1);
    if (const auto it = hechas.constFind(clave); it != hechas.constEnd()) return *it;
    QString ruta;
    if (carpeta.isValid()) {
        QImage imagen(20, 12, QImage::Format_ARGB32_Premultiplied);  // twice the drawn size: sharp on HiDPI
        imagen.fill(Qt::transparent);
        QPainter p(&imagen);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath triangulo;
        if (arriba) {
            triangulo.moveTo(1, 11);
            triangulo.lineTo(19, 11);
            triangulo.lineTo(10, 1);
        } else {
            triangulo.moveTo(1, 1);
            triangulo.lineTo(19, 1);
            triangulo.lineTo(10, 11);
        }
        triangulo.closeSubpath();
        p.fillPath(triangulo, QColor(color));
        // The painter must let go of the image before it is saved.
        p.end();
        const QString destino = carpeta.filePath(clave + QStringLiteral(".png"));
        if (imagen.save(destino)) ruta = destino;
    }
    // A failure is remembered too, as an empty path, so a folder that cannot be written is not
    // tried again for each sheet.
    hechas.insert(clave, ruta);
    return ruta;
}

// A value that is absent, empty or only spaces gives way to the factory one.
QString o(const std::optional<QString>& v, const QString& de_fabrica) {
    return v && !v->trimmed().isEmpty() ? *v : de_fabrica;
}

// The family list as a style-sheet value: the sheet's family overrides the application font, so it
// carries the emoji family too.
QString familias_css() {
    QStringList partes;
    // The quotes let a family name hold spaces.
    for (const QString& f : fuentes::familias_con_emoji(FAMILIA)) partes << QStringLiteral("\"%1\"").arg(f);
    return partes.join(QStringLiteral(", "));
}

}  // namespace

// Accepts only "#rrggbb", with spaces around it allowed: "#1565c0" gives 21, 101 and 192, while
// "red" or "#abc" gives nothing, and each caller then supplies its own fallback.
std::optional<std::array<int, 3>> _canales(const QString& color) {
    static const QRegularExpression forma(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    const QString t = color.trimmed();
    if (!forma.match(t).hasMatch()) return std::nullopt;
    std::array<int, 3> c{};
    for (int i = 0; i < 3; ++i) c[i] = t.mid(1 + 2 * i, 2).toInt(nullptr, 16);
    return c;
}

// Scales each channel towards black and cuts the decimals: "#1565c0" with factor 0.8 goes from 21,
// 101, 192 to 16, 80, 153, that is "#105099". The factor must stay within 0 to 1 for the result to
// remain a valid colour.
QString _oscurecer(const QString& color, double factor) {
    auto c = _canales(color);
    if (!c) return PRIMARIO_OSCURO_DE_FABRICA;
    for (int& v : *c) v = static_cast<int>(v * factor);
    return hex(*c);
}

// Moves each channel by `factor` of its distance to 255: "#1565c0" with 0.5 becomes 138, 178, 223,
// that is "#8ab2df". Factor 0 changes nothing and 1 gives white, which is also the answer for an
// unreadable colour.
QString _aclarar(const QString& color, double factor) {
    auto c = _canales(color);
    if (!c) return QStringLiteral("#ffffff");
    for (int& v : *c) v = static_cast<int>(v + (255 - v) * factor);
    return hex(*c);
}

// Sets the main colour and its dark shade together, so that they match; an empty text restores the
// factory pair. The shade can only be computed from "#rrggbb": for any other text it is the
// factory one.
QString aplicar_color(const QString& color) {
    const QString t = color.trimmed();
    if (t.isEmpty()) {
        PRIMARIO = PRIMARIO_DE_FABRICA;
        PRIMARIO_OSCURO = PRIMARIO_OSCURO_DE_FABRICA;
    } else {
        PRIMARIO = t;
        PRIMARIO_OSCURO = _oscurecer(t);
    }
    return PRIMARIO;
}

QString cargar_color_guardado(Database& db) {
    QString guardado;
    try {
        guardado = db.get_config(QStringLiteral("color_sistema"));
    } catch (const std::exception&) {
        guardado.clear();  // an unreadable colour falls back to the factory one
    }
    return aplicar_color(guardado);
}

// Starts from the current application font, so size and weight are kept and only the families
// change.
QFont fuente_de_la_aplicacion() {
    QFont f = QApplication::font();
    f.setFamilies(fuentes::familias_con_emoji(FAMILIA));
    return f;
}

// Sets all four values on every call: a field left out returns to the factory one and does not
// keep its previous value.
void aplicar_apariencia(const Apariencia& a) {
    ENCABEZADO_TABLA = o(a.encabezado, ENCABEZADO_TABLA_DE_FABRICA);
    TEXTO_ENCABEZADO_TABLA = o(a.texto_encabezado, TEXTO_ENCABEZADO_TABLA_DE_FABRICA);
    ZEBRA = o(a.zebra, ZEBRA_DE_FABRICA);
    FAMILIA = o(a.familia, FAMILIA_DE_FABRICA);
    // Comes after FAMILIA is set, because the font is built from it. Without a GUI application
    // there is no font to set, and the variables alone are updated.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::setFont(fuente_de_la_aplicacion());
}

// The main colour is loaded on its own, so a failure among the table and font settings does not
// lose it. Those are all read before any is applied, so a failure halfway cannot leave a mixed
// look.
void cargar_apariencia(Database& db) {
    cargar_color_guardado(db);
    try {
        const auto [fondo, texto] = apariencia_qt::color_encabezado(
            db.get_config(QStringLiteral("color_encabezado_tabla"), QStringLiteral("gris")));
        const QString zebra =
            apariencia_qt::color_zebra(db.get_config(QStringLiteral("estilo_zebra_tabla"), QStringLiteral("gris")));
        const QString familia =
            apariencia_qt::familia_de(db.get_config(QStringLiteral("fuente_sistema"), QStringLiteral("segoe")));
        aplicar_apariencia({.encabezado = fondo, .texto_encabezado = texto, .zebra = zebra, .familia = familia});
    } catch (const std::exception&) {
        aplicar_apariencia();  // the program looks as from the factory rather than not opening
    }
}

// An empty setting counts as not chosen and gives the factory colour, the same as one that cannot
// be read.
QString color_de_la_caja(Database& db) {
    try {
        const QString v = db.get_config(QStringLiteral("color_ventas_fondo"));
        if (!v.isEmpty()) return v;
    } catch (const std::exception&) {
        // An unreadable colour paints the factory one.
    }
    return COLOR_VENTAS;
}

QString color_del_rail(bool oscuro) { return oscuro ? O_PANEL : COLOR_RAIL; }

// Section colours are lightened to stand out on the dark panels; one not written as "#rrggbb"
// turns white there.
QString color_de_seccion(const QString& color, bool oscuro) { return oscuro ? _aclarar(color) : color; }

// Only "1" reads as on; a missing key or any other text reads as off. guardar_preferencia writes
// the matching "1" and "0".
bool preferencia_guardada(Database& db, const QString& clave) {
    try {
        return db.get_config(clave) == QStringLiteral("1");
    } catch (const std::exception&) {
        return false;  // an unreadable preference reads as off
    }
}

void guardar_preferencia(Database& db, const QString& clave, bool valor) {
    try {
        db.set_config(clave, valor ? QStringLiteral("1") : QStringLiteral("0"));
    } catch (const std::exception&) {
        // A visual preference that cannot be saved is not worth interrupting anyone.
    }
}

bool tema_oscuro_guardado(Database& db) { return preferencia_guardada(db, CLAVE_TEMA); }
void guardar_tema_oscuro(Database& db, bool oscuro) { guardar_preferencia(db, CLAVE_TEMA, oscuro); }
bool menu_plegado_guardado(Database& db) { return preferencia_guardada(db, CLAVE_MENU_PLEGADO); }
void guardar_menu_plegado(Database& db, bool plegado) { guardar_preferencia(db, CLAVE_MENU_PLEGADO, plegado); }

// Without `hover` the button keeps its background under the mouse, and without `borde` it has no
// frame. The disabled colours are the same whatever `fondo` is. The selector is the button type,
// so the text works on one button or on a container of buttons.
QString estilo_boton(const QString& fondo, const QString& color_texto, const std::optional<QString>& hover,
                     const std::optional<QString>& borde) {
    const QString h = hover.value_or(fondo);
    const QString b = borde ? QStringLiteral("1px solid %1").arg(*borde) : QStringLiteral("none");
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: %3; border-radius: 8px; "
               "padding: 8px 16px; font-size: %4pt; font-weight: bold; }\n"
               "QPushButton:hover { background: %5; }\n"
               "QPushButton:disabled { background: %6; color: %7; }\n")
        .arg(fondo, color_texto, b, QString::number(PT_CHICA), h, FONDO_ALT, TEXTO_MUY_TENUE);
}

// Builds the whole sheet for one theme. The header and zebra colours chosen in the settings count
// only in the light theme, since the dark one has its own; the main colour and the font family
// serve both.
QString hoja(bool oscuro) {
    const QString fondo = oscuro ? O_FONDO : FONDO;
    const QString panel = oscuro ? O_PANEL : QStringLiteral("#ffffff");
    const QString texto = oscuro ? O_TEXTO : TEXTO;
    const QString tenue = oscuro ? O_TEXTO_TENUE : TEXTO_TENUE;
    const QString borde = oscuro ? O_BORDE : BORDE;
    const QString zebra = oscuro ? O_ZEBRA : ZEBRA;
    const QString encabezado = oscuro ? O_ENCABEZADO : ENCABEZADO_TABLA;
    const QString texto_encabezado = oscuro ? O_TEXTO : TEXTO_ENCABEZADO_TABLA;
    const QString entrada = oscuro ? O_PANEL : QStringLiteral("#ffffff");
    const QString casilla = oscuro ? QStringLiteral("#6b7079") : QStringLiteral("#8a9099");
    const QString cuenta_fondo = oscuro ? QStringLiteral("#1c3a5e") : AZUL_SUAVE;
    const QString cuenta_texto = oscuro ? QStringLiteral("#bbdefb") : PRIMARIO_OSCURO;

    QString s;
    // The arg() with several strings fills their marks in one pass, and each later arg() fills the
    // lowest mark left, so the calls must follow the numbering. The same holds for the rules
    // below.
    s += QStringLiteral("QWidget { background: %1; color: %2; font-family: %3; font-size: %4pt; }\n")
             .arg(fondo, texto, familias_css())
             .arg(PT_BASE);
    // The labels that follow are picked by object name: a label takes one of these looks only if
    // it carries exactly that name.
    s += QStringLiteral(
             "QLabel#encabezado { background: %1; color: white; font-size: %2pt; font-weight: bold; "
             "padding: 18px 24px; }\n")
             .arg(PRIMARIO)
             .arg(PT_MEDIANA);
    // The QWidget rule above gives every widget a background; "transparent" keeps the label from
    // painting a box over a panel of another colour.
    s += QStringLiteral(
             "QLabel#etiqueta { color: %1; font-size: %2pt; font-weight: bold; background: transparent; }\n")
             .arg(tenue)
             .arg(PT_CAMPO);
    s += QStringLiteral("QLabel#ayuda { color: %1; font-size: %2pt; background: transparent; }\n")
             .arg(TEXTO_MUY_TENUE)
             .arg(PT_CHICA);
    s += QStringLiteral("QLabel#aviso { color: %1; font-size: %2pt; background: transparent; }\n")
             .arg(PELIGRO)
             .arg(PT_CHICA);
    s += QStringLiteral(
             "QLabel#cuenta { background: %1; color: %2; font-size: %3pt; font-weight: bold; "
             "padding: 12px 14px; border-radius: 6px; }\n")
             .arg(cuenta_fondo, cuenta_texto)
             .arg(PT_MEDIANA);
    s += QStringLiteral(
             "QTableView { background: %1; alternate-background-color: %2; border: 1px solid %3; "
             "border-radius: 6px; font-size: %4pt; selection-background-color: %5; selection-color: white; "
             "gridline-color: transparent; }\n")
             .arg(panel, zebra, borde)
             .arg(PT_CHICA)
             .arg(PRIMARIO);
    s += QStringLiteral(
             "QHeaderView::section { background: %1; color: %2; border: none; padding: 8px; "
             "font-size: %3pt; font-weight: bold; }\n")
             .arg(encabezado, texto_encabezado)
             .arg(PT_CHICA);
    // Type selectors also match subclasses, so a CampoFecha is styled as a QDateEdit.
    const QString campos = QStringLiteral("QTextEdit, QLineEdit, QComboBox, QDateEdit, QDoubleSpinBox, QSpinBox");
    s += QStringLiteral(
             "%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 6px; padding: 6px 8px; "
             "font-size: %5pt; }\n")
             .arg(campos, entrada, texto, borde)
             .arg(PT_CAMPO);
    // The border stays 1px wide, so a field does not shift when it gains the focus.
    s += QStringLiteral(
             "QTextEdit:focus, QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QDoubleSpinBox:focus, "
             "QSpinBox:focus { border: 1px solid %1; }\n")
             .arg(PRIMARIO);
    // Must come after the general field rule, whose "padding" would otherwise overwrite it; it
    // keeps the figures clear of the 20px buttons.
    s += QStringLiteral("QSpinBox, QDoubleSpinBox { padding-right: 22px; }\n");
    // A styled frame makes Qt take the spin buttons and the drop-down from the sheet too: without
    // these rules the spin boxes showed no arrows and the lists a dark square.
    s += QStringLiteral(
             "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { subcontrol-origin: border; width: 20px; "
             "background: transparent; border: none; }\n"
             "QAbstractSpinBox::up-button { subcontrol-position: top right; margin: 3px 3px 0px 0px; }\n"
             "QAbstractSpinBox::down-button { subcontrol-position: bottom right; margin: 0px 3px 3px 0px; }\n"
             "QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { background: %1; "
             "border-radius: 3px; }\n"
             "QComboBox { padding-right: 26px; }\n"
             "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 24px; "
             "border: none; background: transparent; }\n")
             .arg(borde);
    const QString viva = oscuro ? O_TEXTO_TENUE : TEXTO_TENUE;
    const QString apagada = oscuro ? O_BORDE : BORDE;
    // An arrow whose picture could not be written yields no rule at all. The 10 by 6 size is half
    // that of the picture flecha draws.
    const auto regla = [](const QString& selector, const QString& imagen) {
        return imagen.isEmpty() ? QString()
                                : QStringLiteral("%1 { image: url(%2); width: 10px; height: 6px; }\n").arg(selector, imagen);
    };
    s += regla(QStringLiteral("QAbstractSpinBox::up-arrow"), flecha(true, viva));
    s += regla(QStringLiteral("QAbstractSpinBox::down-arrow"), flecha(false, viva));
    // ":off" is the state of an arrow that cannot step further, such as the up arrow at the
    // maximum.
    s += regla(QStringLiteral("QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::up-arrow:off"), flecha(true, apagada));
    s += regla(QStringLiteral("QAbstractSpinBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:off"),
               flecha(false, apagada));
    s += regla(QStringLiteral("QComboBox::down-arrow"), flecha(false, viva));
    s += QStringLiteral(
             "QComboBox QAbstractItemView { background: %1; alternate-background-color: %2; color: %3; "
             "selection-background-color: %4; selection-color: white; }\n")
             .arg(entrada, zebra, texto, PRIMARIO);
    s += QStringLiteral("QSplitter::handle { background: %1; width: 4px; }\n").arg(borde);
    s += QStringLiteral("QRadioButton, QCheckBox { background: transparent; font-size: %1pt; spacing: 8px; }\n")
             .arg(PT_BASE);
    s += QStringLiteral(
             "QCheckBox::indicator, QRadioButton::indicator { width: 18px; height: 18px; "
             "border: 2px solid %1; background: %2; }\n")
             .arg(casilla, entrada);
    s += QStringLiteral("QCheckBox::indicator { border-radius: 4px; }\n");
    // With its 2px border on both sides the 18px indicator measures 22px, so a radius of 11 makes
    // it a circle; changing the size or the border means changing this too.
    s += QStringLiteral("QRadioButton::indicator { border-radius: 11px; }\n");
    s += QStringLiteral(
             "QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: %1; }\n")
             .arg(PRIMARIO);
    s += QStringLiteral(
             "QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: %1; border-color: %1; }\n")
             .arg(PRIMARIO);
    s += QStringLiteral(
             "QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: %1; "
             "background: %2; }\n")
             .arg(borde, fondo);
    s += QStringLiteral("QToolTip { background: %1; color: %2; border: 1px solid %3; padding: 4px; }\n")
             .arg(panel, texto, borde);
    return s;
}

// Covers the vertical bar only. The zero-height lines remove the end buttons, and the minimum
// height keeps the handle easy to grab in a long list.
QString barra_delgada(bool oscuro) {
    // Once its width is styled, Qt draws the whole bar from the sheet: every part is given.
    return QStringLiteral(
               "QScrollBar:vertical { width: %1px; background: transparent; margin: 0px; border: none; }\n"
               "QScrollBar::handle:vertical { background: %2; min-height: 28px; border-radius: 3px; }\n"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; border: none; }\n"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }\n")
        .arg(ANCHO_BARRA_DELGADA)
        .arg(oscuro ? QStringLiteral("#6b7079") : QStringLiteral("#9aa0a6"));
}

// Ties the rules to the widget's object name so that they do not spread to its children, as bare
// declarations would. `reglas` holds declarations without a selector or braces, and renaming the
// widget afterwards disconnects them.
void estilo_propio(QWidget* w, const QString& reglas) {
    if (w->objectName().isEmpty()) w->setObjectName(QStringLiteral("propio"));
    w->setStyleSheet(QStringLiteral("#%1 { %2 }").arg(w->objectName(), reglas));
}

// Qt decides by itself whether a tooltip is HTML. Text it would take as such is escaped, so
// "<b>x</b>" appears as typed, and pre-wrap keeps the line breaks and spaces that HTML would
// collapse.
QString tooltip_plano(const QString& texto) {
    if (!Qt::mightBeRichText(texto)) return texto;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + texto.toHtmlEscaped() + QStringLiteral("</p>");
}

// Looks for a sheet on `padre` itself, then in its theme property, and builds the default one
// last. Ancestors are not searched, and a property set to an empty text still counts as an answer.
QString hoja_de(const QWidget* padre) {
    if (!padre) return hoja();
    if (!padre->styleSheet().isEmpty()) return padre->styleSheet();
    const QVariant del_tema = padre->property(PROPIEDAD_HOJA);
    return del_tema.isValid() ? del_tema.toString() : hoja();
}

}  // namespace estilos_qt
