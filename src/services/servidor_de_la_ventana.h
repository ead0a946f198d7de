#pragma once
// What the main window and its pairing screen use of the phone server. It lives here, below the GUI,
// so that the real server can implement it and the window's tests can replace it.
#include <QString>
#include <QStringList>
#include <QtGlobal>

class ServidorDeLaVentana {
public:
    virtual ~ServidorDeLaVentana() = default;
    virtual bool encendido() const = 0;
    // Throws ErrorOperacional with the system's reason when the port is taken; nothing when already on.
    virtual void encender() = 0;
    // Safe at any time and more than once.
    virtual void apagar() = 0;
    // Why switching on last failed, for the screens to say; empty while on or never tried.
    virtual QString motivo_apagado() const { return {}; }
    // An atomic read, written by the server's thread.
    virtual quint64 cambios() const = 0;
    virtual int puerto() const = 0;
    // "ip:puerto", the address looked up each time.
    virtual QString direccion() const = 0;
    virtual void anotar(const QString& texto) = 0;
    virtual QStringList historial() const = 0;
    // The lines since the last collection, in order; the history keeps them too.
    virtual QStringList recoger_bitacora() = 0;
    // The history, with the pending lines dropped in the same locked step: none lost, none shown twice.
    virtual QStringList tomar_historial() = 0;
};
