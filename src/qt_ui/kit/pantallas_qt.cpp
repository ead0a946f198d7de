/*
 * Keeps two lists in registration order, screens with their factories and menu openers, and looks
 * both up by id with a linear scan. A second registration under an id already in the same list
 * throws; the lists are not checked against each other, so one id may name both a screen and an
 * opener.
 */
#include "qt_ui/kit/pantallas_qt.h"

#include <stdexcept>

namespace pantallas_qt {

void Registro::pantalla(const QString& ident, FabricaPantalla fabrica, Refresco refresco) {
    if (fabrica_de(ident))
        throw std::logic_error(QStringLiteral("La pantalla '%1' ya está registrada").arg(ident).toStdString());
    pantallas_.append({ident, std::move(fabrica), refresco});
}

void Registro::poner_abridor(const QString& ident, AbridorMenu abridor) {
    if (abridor_de(ident))
        throw std::logic_error(QStringLiteral("El abridor '%1' ya está registrado").arg(ident).toStdString());
    abridores_.append({ident, std::move(abridor)});
}

// Drops the id from both lists; an id found in neither changes nothing.
void Registro::quitar(const QString& ident) {
    pantallas_.removeIf([&](const Entrada& e) { return e.ident == ident; });
    abridores_.removeIf([&](const auto& a) { return a.first == ident; });
}

// The pointer aims into the list's own storage, so a later registration or removal can leave it
// dangling: do not keep it.
const FabricaPantalla* Registro::fabrica_de(const QString& ident) const {
    for (const Entrada& e : pantallas_)
        if (e.ident == ident) return &e.fabrica;
    return nullptr;
}

const AbridorMenu* Registro::abridor_de(const QString& ident) const {
    for (const auto& a : abridores_)
        if (a.first == ident) return &a.second;
    return nullptr;
}

QStringList Registro::pantallas() const {
    QStringList ids;
    for (const Entrada& e : pantallas_) ids.append(e.ident);
    return ids;
}

QStringList Registro::abridores() const {
    QStringList ids;
    for (const auto& a : abridores_) ids.append(a.first);
    return ids;
}

QStringList Registro::tras_la_venta() const {
    QStringList ids;
    for (const Entrada& e : pantallas_)
        if (e.refresco.tras_la_venta) ids.append(e.ident);
    return ids;
}

Registro& registro() {
    static Registro r;
    return r;
}

}  // namespace pantallas_qt
