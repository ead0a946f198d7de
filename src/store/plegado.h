#pragma once
// The one rule by which a search text and a stored text are compared: each code point lower-cased over
// all of Unicode, with its accents and other non-spacing marks taken off (á→a, ü→u, ñ→n, ç→c).
// Variation selectors stay, so an emoji is kept as it is; digits and punctuation are unchanged.
// Folding works code point by code point, so the key of a text contains the key of each of its parts:
// "contains, ignoring case and accents" is the key of the text containing the key of what is typed.
#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

struct sqlite3;

namespace plegado {

QString clave(QStringView texto);
// Appends the key of `texto` to `salida`.
void agregar_clave(QStringView texto, QString& salida);
// The same key of UTF-8 bytes, for text read straight from the file. A byte that starts no well-formed
// sequence is kept as it is, so every reader of the same bytes gets the same key.
void agregar_clave_utf8(std::string_view texto, std::string& salida);
// Whether the key of `texto` contains the key of `buscado`.
bool contiene(std::string_view texto, std::string_view buscado);

// Gives the connection the function contiene_plegado(valor, texto): 1 when `valor` contains `texto`
// by the rule above, 0 when it does not, NULL when either is NULL (as LIKE). A number is read as its text.
// False when the engine refused it.
bool registrar_en(sqlite3* db);

}  // namespace plegado
