/*
 * Turns the configured menu entries into a QMenuBar for the main window and runs an entry when it
 * is clicked. armar_menu builds the menus once, for the user the window was made for; a click then
 * reaches abrir_entrada, which looks the entry's id up in the screen registry, lets the window run
 * the opener and applies the entry's follow-up rule. The window must already know its theme when
 * the menu is built, because the theme tick is set from it.
 */
#include "qt_ui/principal/barra_menu_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/principal/ventana_qt.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace barra_menu_qt {

using configuracion_qt::AVISO_NO_DISPONIBLE;
using configuracion_qt::CONFIGURACION;
using configuracion_qt::Despues;
using configuracion_qt::EntradaMenu;
using configuracion_qt::Submenu;
using configuracion_qt::VER;

void abrir_entrada(VentanaPrincipal* ventana, const EntradaMenu& entrada) {
    // abrir_desde_menu throws for an id without an opener, so the lookup comes first and the user
    // gets a notice instead.
    if (!pantallas_qt::registro().abridor_de(entrada.id)) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), AVISO_NO_DISPONIBLE, ventana);
        return;
    }
    // False means the opener changed nothing, so no repaint or refresh follows.
    if (!ventana->abrir_desde_menu(entrada.id)) return;
    switch (entrada.despues) {
        case Despues::nada: break;
        case Despues::tras_configurar: ventana->tras_configurar(); break;
        case Despues::repintar: ventana->repintar(); break;
        case Despues::refrescar_todo: ventana->refrescar_pantallas(); break;
        case Despues::aplicar_atajos: ventana->aplicar_atajos(); break;
        // The store is closed and its file replaced: nothing of this window may run on it again.
        case Despues::cerrar_programa: ventana->cerrar_sin_revisar(); break;
    }
}

namespace {

void poner_entradas(QMenu* menu, VentanaPrincipal* ventana, const QList<EntradaMenu>& entradas) {
    for (const EntradaMenu& e : entradas) {
        if (e.separador_antes) menu->addSeparator();
        QAction* a = menu->addAction(e.texto);
        // The entry is captured by copy, so the action does not depend on the list it came from.
        QObject::connect(a, &QAction::triggered, ventana,
                         dialogos_qt::protegido(ventana, [ventana, e] { abrir_entrada(ventana, e); }));
    }
}

}  // namespace

QMenuBar* armar_menu(VentanaPrincipal* ventana, Database& db, bool es_admin, EmpleadoGetter empleado_getter) {
    (void)db;               // each entry's window gets the store through the registry's context
    (void)empleado_getter;  // and the acting user likewise
    auto* barra = new QMenuBar(ventana);
    if (es_admin) {
        QMenu* config = barra->addMenu(QStringLiteral("&Configuración"));
        for (const Submenu& s : CONFIGURACION) {
            QMenu* sub = config->addMenu(s.titulo);
            if (s.titulo == QStringLiteral("Visualización")) {
                auto* tema = sub->addAction(QStringLiteral("Tema oscuro"));
                tema->setCheckable(true);
                tema->setChecked(ventana->oscuro);  // before it is connected: building changes nothing
                QObject::connect(tema, &QAction::toggled, ventana,
                                 dialogos_qt::protegido(ventana, [ventana, tema] { ventana->cambiar_tema(tema->isChecked()); }));
                // Kept so that cambiar_tema can move the tick when the theme is changed from
                // elsewhere.
                ventana->accion_tema = tema;
            }
            poner_entradas(sub, ventana, s.entradas);
        }
    }
    poner_entradas(barra->addMenu(QStringLiteral("&Ver")), ventana, VER);
    return barra;
}

}  // namespace barra_menu_qt
