#pragma once
// The screen contract: what a screen is built with (ContextoPantalla), what the window may call on it
// (PaginaConstruida), and the one registry of screens and menu openers, filled by one explicit call at
// start-up (registrar_todo, in the shell: the kit knows no screen). Never register from a static
// initialiser: a static library drops an object file that nothing names, and the program would show the
// placeholder while the tests pass.
#include "store/fila.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class CajaDeLaVentana;
class Database;
class ServidorDeLaVentana;
class VentanaAnfitriona;

// The acting user (the signed-in employee's `usuario`) for the audit log and the history rows.
using EmpleadoGetter = std::function<QString()>;
// The acting user as the store takes it: nothing when there is no getter or it names no one.
inline std::optional<QString> usuario_de(const EmpleadoGetter& getter) {
    const QString u = getter ? getter() : QString();
    return u.isEmpty() ? std::nullopt : std::optional<QString>(u);
}

// Everything a screen is built with; each screen takes the fields it needs.
struct ContextoPantalla {
    Database& db;
    QString ident = {};
    QString etiqueta = {};
    QString archivo = {};
    bool es_admin = false;
    bool oscuro = false;
    EmpleadoGetter empleado_getter = [] { return QString(); };
    // The employee's permission, read afresh (yes for administrators).
    std::function<bool(const QString&)> permiso = [](const QString&) { return false; };
    std::function<void(const Fila&)> on_cobrar = {};
    std::function<void(std::optional<qint64>)> on_venta_realizada = {};
    std::function<QString()> nombre_farmacia_getter = {};
    ServidorDeLaVentana* servidor = nullptr;
    VentanaAnfitriona* anfitriona = nullptr;  // the main window; null without one
};

// A built screen and what the window may call on it.
struct PaginaConstruida {
    QWidget* pantalla = nullptr;
    std::function<void()> refrescar = {};         // empty: the screen has no refrescar
    std::function<void(bool)> poner_oscuro = {};  // empty: the screen keeps no theme flag
    CajaDeLaVentana* caja = nullptr;         // only the cash register
    // After a sale (its id) or a return (nothing); empty: refrescar runs instead.
    std::function<void(std::optional<qint64>)> tras_vender = {};
};

using FabricaPantalla = std::function<PaginaConstruida(const ContextoPantalla&)>;

namespace pantallas_qt {

// The page of a screen widget: its refrescar(), its `oscuro` flag and the cash-register seam are found
// from its class, so a factory is one line: return pantallas_qt::pagina_de(new TabX(c, ...));
template <typename T>
PaginaConstruida pagina_de(T* pantalla) {
    PaginaConstruida pagina;
    pagina.pantalla = pantalla;
    if constexpr (requires { pantalla->refrescar(); }) pagina.refrescar = [pantalla] { pantalla->refrescar(); };
    if constexpr (requires { pantalla->oscuro = true; })
        pagina.poner_oscuro = [pantalla](bool oscuro) { pantalla->oscuro = oscuro; };
    if constexpr (std::is_base_of_v<CajaDeLaVentana, T>) pagina.caja = pantalla;
    if constexpr (requires { pantalla->tras_vender(std::optional<qint64>{}); })
        pagina.tras_vender = [pantalla](std::optional<qint64> venta_id) { pantalla->tras_vender(venta_id); };
    return pagina;
}

// How a screen joins the refreshes the window runs on other screens' behalf.
struct Refresco {
    bool tras_la_venta = false;  // re-read after every sale and return of the cash register
};

// What a menu opener gets: the window to parent its dialog on, the store and the acting user.
struct ContextoMenu {
    QWidget* ventana = nullptr;
    Database& db;
    bool es_admin = false;
    EmpleadoGetter empleado_getter = [] { return QString(); };
    VentanaAnfitriona* anfitriona = nullptr;  // the main window; null without one
};
// Yes when the window saved or changed something, on which the menu entry's rule then acts.
using AbridorMenu = std::function<bool(const ContextoMenu&)>;

// A menu window run modally: yes when it closed accepted and says it saved (its guardado()).
template <typename D, typename... Args>
bool correr_dialogo(Args&&... args) {
    D d(std::forward<Args>(args)...);
    return d.exec() == QDialog::Accepted && d.guardado();
}

class Registro {
public:
    // A repeated id is a programming error (std::logic_error).
    void pantalla(const QString& ident, FabricaPantalla fabrica, Refresco refresco = {});
    // An opener that returns nothing counts as one that never changes anything.
    template <typename F>
    void abridor(const QString& ident, F abre) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, const ContextoMenu&>>)
            poner_abridor(ident, [abre = std::move(abre)](const ContextoMenu& c) mutable {
                abre(c);
                return false;
            });
        else
            poner_abridor(ident, AbridorMenu(std::move(abre)));
    }
    void quitar(const QString& ident);

    const FabricaPantalla* fabrica_de(const QString& ident) const;
    const AbridorMenu* abridor_de(const QString& ident) const;
    QStringList pantallas() const;
    QStringList abridores() const;
    // The screens to refresh after a sale or a return, in the order they registered.
    QStringList tras_la_venta() const;

private:
    void poner_abridor(const QString& ident, AbridorMenu abridor);
    struct Entrada {
        QString ident = {};
        FabricaPantalla fabrica;
        Refresco refresco;
    };
    QList<Entrada> pantallas_;
    QList<QPair<QString, AbridorMenu>> abridores_;
};

// The program's registry. The start-up fills it once with registrar_todo; tests may swap entries.
Registro& registro();

}  // namespace pantallas_qt
