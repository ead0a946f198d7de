#pragma once
// The sentence an operation's refusal carries, for tables of refusal cases.
#include "store/errores.h"

#include <QString>

#include <functional>

inline const QString SIN_ERROR = QStringLiteral("<sin error>");

// The message of the error of kind E (a validation refusal unless told) that `f` raises, or SIN_ERROR
// when it raises none. Any other kind of error escapes and fails the test.
template <typename E = ErrorValidacion>
QString mensaje_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.mensaje();
    }
    return SIN_ERROR;
}

// The refusal of a text longer than its field's `maximo` characters.
inline QString largo_de_mas(const char* campo, int maximo) {
    return QStringLiteral("El campo «%1» no puede pasar de %2 caracteres.").arg(QString::fromUtf8(campo)).arg(maximo);
}
