#pragma once
// Where the Windows fonts that the program names by file or family are found on this system.
// One resolver for the whole program: tickets, reports, the window icons and the GUI font.
#include <QString>
#include <QStringList>

#include <optional>

namespace fuentes {

// The colour emoji family: "Segoe UI Emoji" on Windows, "Noto Color Emoji" elsewhere.
QString familia_emoji();

// The family that stands in for a Windows family here: its metric twin (Liberation Sans, Serif,
// Mono), DejaVu where there is none; on Windows, and for families without a known stand-in, the
// family itself.
QString familia_local(const QString& familia);

// The text family first and the emoji family after it: emoji first would draw digits from the emoji
// font, and a text font alone draws some symbols in black.
QStringList familias_con_emoji(const QString& familia);

// The full path of a Windows font file ("segoeui.ttf", "courbd.ttf"): in the Windows fonts folder on
// Windows, else the file of its stand-in; nothing when no such file exists.
std::optional<QString> ruta_de_fuente(const QString& archivo);

namespace pruebas {
// Tests only, on the GUI thread before drawing: `archivo` resolves to the file `ruta` (empty puts the
// stand-in back), so a layout can be checked with a wider face than the one it ships with.
void usar_archivo(const QString& archivo, const QString& ruta);
}  // namespace pruebas

}  // namespace fuentes
