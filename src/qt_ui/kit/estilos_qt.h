#pragma once
// The theme: named colours, font sizes, derived shades, the style sheet of both themes, the coloured
// button style, and the visual preferences kept in the settings.
#include <QFont>
#include <QString>

#include <array>
#include <optional>

class QWidget;
class Database;

namespace estilos_qt {

// Run-time values (changed by the system colour and the appearance) are plain variables.
inline QString PRIMARIO = QStringLiteral("#1565c0");
inline QString PRIMARIO_OSCURO = QStringLiteral("#0d47a1");
inline const QString PRIMARIO_DE_FABRICA = QStringLiteral("#1565c0");
inline const QString PRIMARIO_OSCURO_DE_FABRICA = QStringLiteral("#0d47a1");
inline const QString EXITO = QStringLiteral("#2e7d32");
inline const QString EXITO_OSCURO = QStringLiteral("#1b5e20");
inline const QString PELIGRO = QStringLiteral("#c62828");
inline const QString FONDO = QStringLiteral("#f5f6fa");
inline const QString FONDO_ALT = QStringLiteral("#eeeeee");
inline const QString BORDE = QStringLiteral("#d0d3d9");
inline QString ENCABEZADO_TABLA = QStringLiteral("#e3e7ef");
inline QString TEXTO_ENCABEZADO_TABLA = QStringLiteral("#222222");
inline QString ZEBRA = QStringLiteral("#f2f4f8");
inline const QString ENCABEZADO_TABLA_DE_FABRICA = QStringLiteral("#e3e7ef");
inline const QString TEXTO_ENCABEZADO_TABLA_DE_FABRICA = QStringLiteral("#222222");
inline const QString ZEBRA_DE_FABRICA = QStringLiteral("#f2f4f8");
inline const QString AZUL_SUAVE = QStringLiteral("#e3f2fd");
inline const QString AZUL = QStringLiteral("#1565c0");
inline const QString AZUL_OSCURO = QStringLiteral("#0d47a1");
inline const QString VIOLETA = QStringLiteral("#7b1fa2");
inline const QString VIOLETA_OSCURO = QStringLiteral("#4a148c");
inline const QString TEXTO = QStringLiteral("#1a1a1a");
inline const QString TEXTO_TENUE = QStringLiteral("#555555");
inline const QString TEXTO_MUY_TENUE = QStringLiteral("#888888");
inline const QString BORDE_BOTON = QStringLiteral("#b9bfc7");
inline const QString COLOR_VENTAS = QStringLiteral("#ffb74d");
inline const QString TEXTO_VENTAS = QStringLiteral("#5c4200");
inline const QString COLOR_RAIL = FONDO_ALT;

inline const QString O_FONDO = QStringLiteral("#1e1f22");
inline const QString O_PANEL = QStringLiteral("#2b2d30");
inline const QString O_ZEBRA = QStringLiteral("#26282c");
inline const QString O_BORDE = QStringLiteral("#3a3d41");
inline const QString O_ENCABEZADO = QStringLiteral("#2f3236");
inline const QString O_TEXTO = QStringLiteral("#e3e3e3");
inline const QString O_TEXTO_TENUE = QStringLiteral("#9aa0a6");

inline QString FAMILIA = QStringLiteral("Segoe UI");
inline const QString FAMILIA_DE_FABRICA = QStringLiteral("Segoe UI");
constexpr int PT_CHICA = 11;
constexpr int PT_BASE = 12;
constexpr int PT_CAMPO = 13;
constexpr int PT_MEDIANA = 14;

constexpr int ANCHO_RAIL = 240;
constexpr int ANCHO_RAIL_PLEGADO = 58;
constexpr int ANCHO_BARRA_DELGADA = 6;

inline const QString CLAVE_TEMA = QStringLiteral("tema_oscuro");
inline const QString CLAVE_MENU_PLEGADO = QStringLiteral("menu_plegado");

// "#" and six hexadecimal digits (surrounding spaces ignored) -> three channels; anything else nothing.
std::optional<std::array<int, 3>> _canales(const QString& color);
QString _oscurecer(const QString& color, double factor = 0.75);
QString _aclarar(const QString& color, double factor = 0.55);

QString hoja(bool oscuro = false);
// A dialog's sheet: its parent's own sheet, else the theme sheet the parent names in PROPIEDAD_HOJA, else
// the light sheet.
QString hoja_de(const QWidget* padre);
// Where a widget that keeps the theme sheet off itself (the main window: a sheet there would restyle
// every hidden screen too) names it for the dialogs it parents.
inline constexpr char PROPIEDAD_HOJA[] = "hoja_del_tema";
QString estilo_boton(const QString& fondo, const QString& color_texto = QStringLiteral("white"),
                     const std::optional<QString>& hover = std::nullopt,
                     const std::optional<QString>& borde = std::nullopt);

QString aplicar_color(const QString& color);
QString cargar_color_guardado(Database& db);

struct Apariencia {
    std::optional<QString> encabezado;
    std::optional<QString> texto_encabezado;
    std::optional<QString> zebra;
    std::optional<QString> familia;
};
// Empty or missing values take their factory value. Also gives the application its font.
void aplicar_apariencia(const Apariencia& apariencia = {});
// The saved system colour and appearance options; any failure leaves the factory look.
void cargar_apariencia(Database& db);

// A vertical scroll bar ANCHO_BARRA_DELGADA wide (the folded sidebar's), for the bar's own sheet.
QString barra_delgada(bool oscuro = false);

// Gives `w` style rules of its own that reach no other widget: a rule without a selector would also
// reach its tooltip and its context menu (a transparent background there draws black). `w` is named
// "propio" when it has no object name.
void estilo_propio(QWidget* w, const QString& reglas);

// A tooltip that shows `texto` as it is: text that Qt would take for rich text is escaped and marked up.
QString tooltip_plano(const QString& texto);

// The application font: the text family of FAMILIA (resolved for this system) with the emoji family after it.
QFont fuente_de_la_aplicacion();

// The stored cash-register colour, or COLOR_VENTAS.
QString color_de_la_caja(Database& db);
QString color_del_rail(bool oscuro = false);
QString color_de_seccion(const QString& color, bool oscuro = false);

// Yes only for a stored "1"; saving ignores a failing store.
bool preferencia_guardada(Database& db, const QString& clave);
void guardar_preferencia(Database& db, const QString& clave, bool valor);
bool tema_oscuro_guardado(Database& db);
void guardar_tema_oscuro(Database& db, bool oscuro);
bool menu_plegado_guardado(Database& db);
void guardar_menu_plegado(Database& db, bool plegado);


}  // namespace estilos_qt
