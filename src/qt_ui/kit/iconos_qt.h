#pragma once
// Window icons drawn from emoji at run time, and the program's own icon.
#include <QIcon>
#include <QString>

#include <optional>

class QWidget;

namespace iconos_qt {

constexpr int _TAMANO = 128;

// The icon showing `emoji`, drawn once per process; an empty icon when drawing failed.
QIcon icono_para_emoji(const QString& emoji);
void poner_icono_ventana(QWidget* ventana, const QString& emoji);

// `logo.ico` of the program folder (or of `carpeta`), or nothing when it is missing.
std::optional<QIcon> icono_del_sistema(const std::optional<QString>& carpeta = std::nullopt);
// The program icon, or the paw when there is no logo.ico.
void poner_icono_del_sistema(QWidget* ventana, const std::optional<QString>& carpeta = std::nullopt);

}  // namespace iconos_qt
