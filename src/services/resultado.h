#pragma once
// The pair every outside call returns instead of throwing: a success flag and its payload.
// On failure the payload holds an "error" text for the user.
#include <QString>
#include <QVariantMap>

struct ResultadoServicio {
    bool exito = false;
    QVariantMap datos;

    static ResultadoServicio ok(QVariantMap d) { return {true, std::move(d)}; }
    static ResultadoServicio fallo(const QString& error) { return {false, {{QStringLiteral("error"), error}}}; }
    QString error() const { return datos.value(QStringLiteral("error")).toString(); }
};
