/*
 * Builds the common look of a dialog: window title, header band, body layout and styled buttons. A
 * dialog calls armar_marco once, fills the layout it returns, and usually ends with a
 * fila_de_botones row of buttons made by boton or boton_neutro.
 */
#pragma once
// Stand-in for the shared dialog frame until it is on main: the same calls, so moving to it is a rename.
#include "qt_ui/dialogos_qt.h"
#include "qt_ui/estilos_qt.h"
#include "qt_ui/iconos_qt.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>

namespace marco_provisional_qt {

struct Marco {
    QString emoji = {};
    QString titulo = {};
    int ancho_minimo = 0;
};

inline QLabel* etiqueta(const QString& texto, const QString& rol = QString(), QWidget* padre = nullptr) {
    auto* l = new QLabel(padre);
    l->setTextFormat(Qt::PlainText);
    l->setText(texto);
    if (!rol.isEmpty()) l->setObjectName(rol);
    return l;
}

// The dialog must have no layout yet, because the root layout created here is installed on it. Its
// parent must already be set, since the style sheet is taken from that parent.
inline QVBoxLayout* armar_marco(QDialog* dialogo, const Marco& m) {
    dialogo->setWindowTitle(m.titulo);
    iconos_qt::poner_icono_ventana(dialogo, m.emoji);
    dialogo->setModal(true);
    // Zero, the default, leaves the dialog's minimum width alone.
    if (m.ancho_minimo > 0) dialogo->setMinimumWidth(m.ancho_minimo);
    dialogo->setStyleSheet(estilos_qt::hoja_de(dialogo->parentWidget()));
    auto* raiz = new QVBoxLayout(dialogo);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(etiqueta(QStringLiteral("%1  %2").arg(m.emoji, m.titulo), QStringLiteral("encabezado"), dialogo));
    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(24, 18, 24, 20);
    cuerpo->setSpacing(6);
    raiz->addLayout(cuerpo, 1);
    return cuerpo;
}

struct Boton {
    QString color_texto = QStringLiteral("white");
};

inline QPushButton* boton(const QString& texto, const QString& fondo, std::function<void()> al_pulsar,
                          const Boton& como = {}) {
    auto* b = new QPushButton(texto);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(34);
    b->setStyleSheet(estilos_qt::estilo_boton(fondo, como.color_texto));
    // An empty handler leaves the button unconnected. The window is looked up at click time,
    // because the button has no parent when it is created here.
    if (al_pulsar)
        QObject::connect(b, &QPushButton::clicked, b,
                         [b, accion = std::move(al_pulsar)] { dialogos_qt::a_salvo(b->window(), accion); });
    return b;
}

inline QPushButton* boton_neutro(const QString& texto, std::function<void()> al_pulsar) {
    return boton(texto, estilos_qt::FONDO_ALT, std::move(al_pulsar), {QStringLiteral("#333333")});
}

inline QHBoxLayout* fila_de_botones(std::initializer_list<QPushButton*> botones) {
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    // The stretch comes first and takes the spare width, which pushes the buttons to the right.
    fila->addStretch(1);
    for (QPushButton* b : botones) fila->addWidget(b);
    return fila;
}

}  // namespace marco_provisional_qt
