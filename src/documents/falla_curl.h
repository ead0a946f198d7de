#pragma once
// libcurl fails in English: one Spanish sentence per cause that says what to do, the raw text kept after
// it as the detail. Mail and every web service go through it.
#include <QString>

namespace falla_curl {

// The sentence for libcurl's result `codigo` (a CURLcode), starting in lower case so that it follows a
// prefix such as "No se pudo conectar con Stripe: "; `crudo` (libcurl's own text) is added as the detail.
QString frase(int codigo, const QString& crudo);

}  // namespace falla_curl
