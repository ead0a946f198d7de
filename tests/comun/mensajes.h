#pragma once
// The validation sentence an operation raises, for tables of refusal cases.
#include "store/errores.h"

#include <QString>

#include <functional>

inline const QString SIN_ERROR = QStringLiteral("<sin error>");

// The message of the validation error `f` raises, or SIN_ERROR when it raises none.
inline QString mensaje_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const ErrorValidacion& e) {
        return e.mensaje();
    }
    return SIN_ERROR;
}
