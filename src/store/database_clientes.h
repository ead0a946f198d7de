#pragma once
// Option and result types of the store's clients and pets methods (declared in store/database.h).
#include <QString>
#include <QVariant>

#include <optional>

// Optional arguments of agregar_cliente.
struct OpcionesCliente {
    double descuento = 0;  // a percentage: 7.5 stays 7.5
    bool tiene_tarjeta = false;
    std::optional<QString> numero_tarjeta{};
    bool es_ejemplo = false;
    QString rfc{};
    QString uso_cfdi{};
    QString regimen_fiscal{};
    QString codigo_postal_fiscal{};
    bool commit = true;
};
// Optional arguments of editar_cliente (those of agregar_cliente without es_ejemplo).
struct OpcionesEditarCliente {
    double descuento = 0;  // a percentage: 7.5 stays 7.5
    bool tiene_tarjeta = false;
    std::optional<QString> numero_tarjeta{};
    QString rfc{};
    QString uso_cfdi{};
    QString regimen_fiscal{};
    QString codigo_postal_fiscal{};
    bool commit = true;
};
// Optional arguments of agregar_mascota. peso_kg is a number or the text typed; null means no weight.
struct OpcionesMascota {
    QString raza{};
    QString sexo{};
    QString fecha_nacimiento{};
    QString color_senas{};
    QVariant peso_kg{};
    bool esterilizado = false;
    QString microchip{};
    QString alergias{};
    QString notas{};
    bool es_ejemplo = false;
    bool commit = true;
};
// Optional arguments of editar_mascota (those of agregar_mascota without es_ejemplo).
struct OpcionesEditarMascota {
    QString raza{};
    QString sexo{};
    QString fecha_nacimiento{};
    QString color_senas{};
    QVariant peso_kg{};
    bool esterilizado = false;
    QString microchip{};
    QString alergias{};
    QString notas{};
    bool commit = true;
};
