#pragma once
// The one list of every screen and menu opener of the program, above every part. Each module that builds
// a screen or opens a menu window offers `void registrar(pantallas_qt::Registro&)`, and its call goes here.
// It fills the registry of pantallas_qt, so it keeps that namespace.
#include "qt_ui/kit/pantallas_qt.h"

namespace pantallas_qt {

void registrar_todo(Registro& registro);

}  // namespace pantallas_qt
