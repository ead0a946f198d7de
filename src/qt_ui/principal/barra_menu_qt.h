#pragma once
// The main window's menu bar: the administrators' "&Configuración" submenus and the "&Ver" entries that
// configuracion_qt lists, each opening the window registered under its id, and what the window does
// afterwards by the entry's rule.
#include "qt_ui/ajustes/configuracion_qt.h"

class Database;
class QMenuBar;
class VentanaPrincipal;

namespace barra_menu_qt {

// Fills the window's menu bar (a new one, owned by the window) and returns it.
QMenuBar* armar_menu(VentanaPrincipal* ventana, Database& db, bool es_admin, EmpleadoGetter empleado_getter);

// Runs the entry: its registered window, or the notice; then the entry's rule when it changed something.
void abrir_entrada(VentanaPrincipal* ventana, const configuracion_qt::EntradaMenu& entrada);

}  // namespace barra_menu_qt
