#pragma once
// The one dialog frame: the coloured header (emoji, title, optional subtitle) over a body with margins,
// the button row, the plain-text label maker and the button maker whose action always runs through the
// error guard. What differs between windows (margins, sizes, header colour) is an argument.
#include <QMargins>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace marco_qt {

struct Marco {
    QString emoji = {};
    QString titulo = {};
    QString subtitulo = {};          // empty: no second line
    QString titulo_ventana = {};     // empty: the title
    QString color = {};              // header background; empty: the primary colour in force
    int pt_titulo = 0;          // 0: the sheet's header size
    int peso_titulo = 700;
    int peso_subtitulo = 400;
    QMargins relleno{24, 18, 24, 18};  // inside the header
    QMargins margenes{24, 18, 24, 20}; // around the body
    int espaciado = 6;                 // between the body's rows
    int ancho_minimo = 0;
    bool icono_del_sistema = false;    // the program's icon instead of one drawn from the emoji
    std::optional<QString> hoja = {};       // nothing: the parent's sheet (estilos_qt::hoja_de)
};

// Gives the dialog its title, icon, sheet and modality, builds the header and returns the body layout.
// The header's title is the label named "encabezado"; the subtitle, when given, "subtitulo".
// On its first showing, a dialog taller than its screen gets a scrolling body with the button row that
// closes it (fila_de_botones, added last) kept below, on screen.
QVBoxLayout* armar_marco(QDialog* dialogo, const Marco& marco);

// A label that shows `texto` as it is (never as rich text); `rol` is the sheet's label role
// ("etiqueta", "ayuda", "aviso", "cuenta") or empty.
QLabel* etiqueta(const QString& texto, const QString& rol = QString(), QWidget* padre = nullptr);

struct Boton {
    QString color_texto = QStringLiteral("white");
    std::optional<QString> hover = {};  // nothing: the background
    int alto = 34;
    bool con_ayuda = false;  // the caption's help text of ayudas_qt as tooltip (the cash buttons)
};
// A coloured button whose click runs `al_pulsar` through the error guard of its window.
QPushButton* boton(const QString& texto, const QString& fondo, std::function<void()> al_pulsar, const Boton& como = {});
// The neutral button (light grey, dark caption).
QPushButton* boton_neutro(const QString& texto, std::function<void()> al_pulsar, const Boton& como = {});
// "Cerrar", neutral, rejecting the dialog.
QPushButton* boton_cerrar(QDialog* dialogo);

// The buttons at the right end of a row, 8 px apart.
QHBoxLayout* fila_de_botones(std::initializer_list<QPushButton*> botones);

}  // namespace marco_qt
