#pragma once
// The four kinds of store failure. Callers tell them apart by type, never by parsing the text
// (the one exception: a duplicate is recognised by "UNIQUE" in an integrity error's text).
#include <QString>

#include <optional>
#include <stdexcept>

class ErrorBaseDatos : public std::runtime_error {
public:
    explicit ErrorBaseDatos(const QString& mensaje, const QString& detalle = QString())
        : std::runtime_error(mensaje.toStdString()), mensaje_(mensaje), detalle_(detalle) {}
    const QString& mensaje() const { return mensaje_; }
    // The engine's own text when the message is a sentence of ours; empty otherwise.
    const QString& detalle() const { return detalle_; }

private:
    QString mensaje_;
    QString detalle_;
};

// A broken business rule; the text is a Spanish sentence shown to the user unchanged.
class ErrorValidacion : public ErrorBaseDatos {
public:
    using ErrorBaseDatos::ErrorBaseDatos;
};

// Throws the refusal when there is one (the falla_de_* checks of utilidades).
inline void rechazar_si(const std::optional<QString>& falla) {
    if (falla) throw ErrorValidacion(*falla);
}

// The engine refused a row (UNIQUE, NOT NULL, FOREIGN KEY); the text is the engine's own.
class ErrorIntegridad : public ErrorBaseDatos {
public:
    using ErrorBaseDatos::ErrorBaseDatos;
};

// Any other storage failure: the file cannot be opened, a lock outlived the busy timeout, disk errors.
// The common ones carry a Spanish sentence that says what to do, then the engine's text as the detail.
class ErrorOperacional : public ErrorBaseDatos {
public:
    using ErrorBaseDatos::ErrorBaseDatos;
};

// Use of a store after close().
class ErrorBaseCerrada : public ErrorBaseDatos {
public:
    using ErrorBaseDatos::ErrorBaseDatos;
};
