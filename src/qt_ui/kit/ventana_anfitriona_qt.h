#pragma once
// The two seams between the main window and what it shows, so that no part includes the window: what the
// window uses of the cash register (CajaDeLaVentana, which the cash register implements), and what a
// screen or a menu window may ask of the window (VentanaAnfitriona, which the window implements and
// hands over in ContextoPantalla and ContextoMenu).
#include "store/database_ventas.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class ServidorDeLaVentana;

// One held sale of the cash register: when it was put on hold and its cart. Held sales are never stored.
struct VentaEnEspera {
    QDateTime hora;
    Carrito carrito;
};

// What the main window uses of the cash-register screen. The cash register implements it; while it is
// not built, the window runs the shift dialogs itself (see VentanaPrincipal::_turno).
class CajaDeLaVentana {
public:
    virtual ~CajaDeLaVentana() = default;
    virtual QList<VentaEnEspera> ventas_en_espera() const = 0;
    // A cart with lines is lost on exit like a held sale.
    virtual bool hay_venta_en_curso() const = 0;
    virtual void _ver_en_espera() = 0;
    virtual void _cerrar_turno() = 0;
    virtual void _turno() = 0;
    virtual void agregar_renglon(const Renglon& renglon) = 0;
};

// What a screen or a menu window may ask of the main window. Without a window (a screen built on its
// own, a test) the pointer is null and nothing is asked.
class VentanaAnfitriona {
public:
    virtual ~VentanaAnfitriona() = default;
    // The cash register opened or closed the shift: the top bar's shift button shows it.
    virtual void pintar_turno() = 0;
    // A database import: the phone server and everything else that runs on the store is stopped before
    // the file is replaced, and the server is switched back on when the import fails.
    virtual ServidorDeLaVentana* servidor_movil() const = 0;
    virtual bool encender_tazumi_movil() = 0;
    virtual void apagar_tazumi_movil() = 0;
    virtual void detener_lo_que_corre() = 0;
};
