#pragma once
// Start-up of the program: the application, the one store of the GUI thread, the first run, the
// sign-in, the cash shift, and the main window with its update checker and phone server.
#include "store/database.h"
#include "services/servidor_de_la_ventana.h"
#include "store/fila.h"

#include <memory>

class QApplication;
class QTranslator;
class QWidget;
class VentanaPrincipal;

namespace app_qt {

// What the application needs before any window: the program icon, Qt's own texts in Spanish, the
// number-field filter and the one registration of every screen and menu opener.
void preparar(QApplication& app);

// Installs Qt's Spanish translation of its own texts (context menus, spin boxes, file pickers) and
// returns it (owned by the application); nothing when it was not found: Qt then speaks English.
QTranslator* traducir_textos_de_qt(QApplication& app);

// The whole program; returns the exit status (0 when start-up stops early).
int main(int argc, char** argv);

// The program's phone server: the real one on `puerto` (0 lets the system choose), serving the logo
// chosen in the settings. `main` hands it to the main window's seam.
std::unique_ptr<ServidorDeLaVentana> crear_servidor(Database& db, int puerto);

// The first run when the store has no employee; no means the program must end.
bool estrenar(Database& db);

// Makes sure a cash shift is open; no means the program must end.
bool resolver_turno(Database& db, const Fila& empleado, QWidget* padre = nullptr);

// Steps after the sign-in and the shift: the main window shown maximised, its update checker started,
// its phone server switched on and the backup reminder. The window is the application's live one.
// Nothing, after an error box, when the window could not be built.
VentanaPrincipal* abrir_ventana(Database& db, const Fila& empleado);

}  // namespace app_qt
