// The main window: sidebar by rights, top-bar counters, shift button, closing, user switch, hand-offs,
// phone poll and shortcuts.
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/dobles_ventana.h"

#include "qt_ui/principal/app_qt.h"
#include "qt_ui/principal/atajos_qt.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/errores.h"
#include "store/reloj.h"
#include "store/respaldos.h"
#include "store/rutas.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolTip>
#include <QTranslator>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QThreadPool>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

namespace {

using pantallas_qt::registro;
using ventana_qt::ganchos;

// Shared base of the window tests. It builds real main windows over a temporary database, but
// swaps the sign-in, shift question, alerts, reminders, notes and phone server for hooks that
// count their calls, and the cash register for CajaDePrueba. A test sets the answers first, builds
// a window, then reads the counters.
class Ventana : public BdTemporal {
protected:
    // The hooks and the screen registry are global, so copies are taken before anything is
    // replaced and TearDown puts them back. Without that, one test's doubles would carry over into
    // the next.
    void SetUp() override {
        BdTemporal::SetUp();
        // Freezes the program's clock at 9:00 on 4 March 2024, so results that depend on today,
        // such as which boosters are due or when a reminder repeats, do not change with the day
        // the tests run.
        reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(9, 0, 0)));
        // Sends the program folder to the temporary one, so backups are written there and can be
        // counted.
        rutas::fijar_base(carpeta.path());
        ganchos_guardados_ = ganchos();
        registro_guardado_ = registro();
        // The log of servers switched on and off is static and outlives a test, so it starts empty
        // here.
        ServidorDePrueba::bitacora.clear();
        // No box or dialog ever waits for a person; a test's own silent scope overrides this one.
        fondo = std::make_unique<dialogos_qt::Silencio>(true, false);

        admin = *db->obtener_empleado(
            db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana López Ruiz"), true));
        cajero = *db->obtener_empleado(db->crear_empleado(QStringLiteral("beto"), QStringLiteral("clave2"),
                                                          QStringLiteral("Beto Pérez Gómez"), false));

        // Returns whatever the test put in siguiente_sesion. Left empty, it acts as a sign-in the
        // user cancelled.
        ganchos().iniciar_sesion = [this](Database&) {
            ++sesiones;
            return siguiente_sesion;
        };
        // An empty eleccion stands for a cancelled question, the same as closing the dialog
        // without choosing.
        ganchos().elegir_con_turno_abierto = [this](QWidget*) {
            ++preguntas_de_turno;
            return eleccion;
        };
        ganchos().abrir_alertas = [this](QWidget*, Database&, const QList<QDateTime>& horas) {
            ++alertas_abiertas;
            horas_vistas = horas;
        };
        ganchos().abrir_pendientes = [this](QWidget*, Database&) { ++pendientes_abiertos; };
        // The counter goes up before the test's own callback runs. That callback lets a test act
        // while the notes are open, in the middle of whatever the window was doing.
        ganchos().abrir_notas = [this](QWidget*, Database&) {
            ++notas_abiertas;
            if (al_abrir_notas) al_abrir_notas();
        };
        // Servers are named servidor1, servidor2 and so on in the order they are made, which makes
        // the log readable across windows. The window owns the server; ultimo_servidor only points
        // at the newest one and is no longer valid once that window is deleted.
        ganchos().crear_servidor = [this](Database&) {
            auto s = std::make_unique<ServidorDePrueba>(QStringLiteral("servidor%1").arg(++servidores));
            ultimo_servidor = s.get();
            return s;
        };
        // The existing entry for this id is taken out before the double is registered under it.
        // Windows built earlier keep the screens they already have.
        registro().quitar(QStringLiteral("ventas"));
        registro().pantalla(QStringLiteral("ventas"), [this](const ContextoPantalla&) {
            auto* c = new CajaDePrueba;
            // Each new window builds its own cash register and this pointer moves to it, so a test
            // that needs the earlier one must save the pointer first.
            caja = c;
            // The double is handed over twice, as the widget to show and as the cash register the
            // window talks to. The null in between means it has no after-sale refresh of its own.
            return PaginaConstruida{c, [c] { ++c->refrescos; }, nullptr, c};
        });
    }

    // Collected first: a window's menus are top-level widgets too, and die with it.
    static void borrar_ventanas() {
        // QPointer entries turn null if deleting one window takes another listed object with it,
        // and deleting a null pointer does nothing.
        QList<QPointer<VentanaPrincipal>> ventanas;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<VentanaPrincipal*>(w)) ventanas.append(v);
        for (const auto& v : ventanas) delete v.data();
    }

    // The order matters: windows go first because they still use the hooks, the screens and the
    // database, then the silent scope ends, the globals are restored, and the database is dropped
    // last.
    void TearDown() override {
        borrar_ventanas();
        // Objects released with deleteLater are destroyed only when this kind of event is
        // delivered, and ordinary event processing outside a running loop does not do that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fondo.reset();
        ganchos() = ganchos_guardados_;
        registro() = registro_guardado_;
        rutas::soltar_base();
        BdTemporal::TearDown();
    }

    // The caller receives a bare pointer. Tests either wrap it in a unique_ptr or leave it to
    // TearDown, and those that switch user must not wrap it, because the old window then deletes
    // itself.
    VentanaPrincipal* ventana_de(const Fila& empleado, std::optional<bool> oscuro = false) {
        return new VentanaPrincipal(*db, empleado, oscuro);
    }

    // A screen double for `ident` that counts its refreshes.
    void doble(const QString& ident, PantallaDePrueba** destino = nullptr, pantallas_qt::Refresco refresco = {}) {
        // Must run before the window is built, since screens are made at construction. The
        // optional destino is written at that moment, so the variable it points to has to be alive
        // then.
        registro().quitar(ident);
        registro().pantalla(ident, [this, ident, destino](const ContextoPantalla& c) {
            auto* p = new PantallaDePrueba;
            // The charge callback and the permission query are copied from the context, so a test
            // can call them just as a real screen would.
            p->on_cobrar = c.on_cobrar;
            p->permiso = c.permiso;
            dobles[ident] = p;
            if (destino) *destino = p;
            return pantallas_qt::pagina_de(p);
        }, refresco);
    }

    void abrir_turno(const QString& usuario = QStringLiteral("ana")) { db->abrir_turno(usuario, 100.0); }
    // Closes the shift directly in the database with the same 100 it was opened with, and does
    // nothing when no shift is open. Tests plug it into the cash register double to imitate a
    // completed cut.
    void cerrar_turno_en_el_store() {
        if (const auto t = db->turno_abierto()) db->cerrar_turno(t->entero(QStringLiteral("id")), 100.0);
    }
    // The program folder moved to one where "respaldos" is a file, so no backup can be written.
    void romper_respaldos() {
        // A fatal check in a helper ends only the helper, not the test that called it.
        ASSERT_TRUE(QDir(carpeta.path()).mkpath(QStringLiteral("roto")));
        QFile estorbo(carpeta.filePath(QStringLiteral("roto/respaldos")));
        ASSERT_TRUE(estorbo.open(QIODevice::WriteOnly));
        estorbo.close();
        // From here on the program folder is "roto", where a file blocks the backup folder's name.
        // The database file itself stays where it was.
        rutas::fijar_base(carpeta.filePath(QStringLiteral("roto")));
    }
    // Looks in the original temporary folder, so it does not follow the move made by
    // romper_respaldos. A folder that does not exist counts as zero.
    int respaldos_escritos() const {
        return QDir(carpeta.filePath(QStringLiteral("respaldos"))).entryList({QStringLiteral("*.db")}, QDir::Files).size();
    }

    std::unique_ptr<dialogos_qt::Silencio> fondo;
    Fila admin;
    Fila cajero;
    CajaDePrueba* caja = nullptr;
    QMap<QString, PantallaDePrueba*> dobles;
    // What the sign-in hook will return next; empty by default, which means cancelled.
    std::optional<Fila> siguiente_sesion;
    std::optional<QString> eleccion;
    int sesiones = 0;
    int preguntas_de_turno = 0;
    int alertas_abiertas = 0;
    int pendientes_abiertos = 0;
    int notas_abiertas = 0;
    int servidores = 0;
    ServidorDePrueba* ultimo_servidor = nullptr;
    QList<QDateTime> horas_vistas;
    std::function<void()> al_abrir_notas;

private:
    // Copies of the global hooks and registry as they were before SetUp changed them.
    ventana_qt::Ganchos ganchos_guardados_;
    pantallas_qt::Registro registro_guardado_;
};

QStringList titulos(const VentanaPrincipal& v) {
    QStringList t;
    for (const QLabel* l : v.titulos_de_grupo) t.append(l->text());
    return t;
}

// One held sale with a single line. The time must match the given pattern exactly, because a text
// that does not parse gives an invalid date without any error.
VentaEnEspera una_venta_en_espera(const QString& hora) {
    Renglon r;
    r.nombre = QStringLiteral("Croquetas");
    return VentaEnEspera{QDateTime::fromString(hora, QStringLiteral("yyyy-MM-dd HH:mm:ss")), {r}};
}

// ---- sidebar and screens ----

TEST_F(Ventana, ElAdministradorVeLaCajaYLosDiecisieteItems) {
    std::unique_ptr<VentanaPrincipal> v(ventana_de(admin));
    // The list is in sidebar order and order is part of the check: the cash register first, then
    // the seventeen items of the four groups, which makes the 18 pages counted below.
    const QStringList esperados{
        "ventas",   "productos", "proveedores", "compras",     "mascotas",    "clientes", "consulta_doctor",
        "empleados", "hospital", "agenda",      "servicios",   "movimientos", "promociones", "reportes",
        "controlados", "auditoria", "tickets", "tazumi_movil"};
    EXPECT_EQ(v->ids_de_pantallas(), esperados);
    EXPECT_EQ(titulos(*v), (QStringList{"📦  Catálogo", "👥  Personas", "💳  Cobros y servicios", "📊  Administración"}));
    EXPECT_EQ(v->paginas->count(), 18);
    EXPECT_EQ(v->etiqueta_usuario->texto_completo(), QStringLiteral("Ana López Ruiz (Administrador)"));
}

struct CasoCajero {
    QVariantMap permisos;
    QStringList administracion;  // the ids under "Administración"
};

// The tooltip's own background, as drawn: a style rule of a widget that leaks into its tooltip
// painted it transparent (black) under dark text.
QColor fondo_del_tooltip(QWidget* duenio, const QString& texto) {
    // Shows the text over its owner, since the tooltip takes style rules from the widget it is
    // shown for.
    QToolTip::showText(duenio->mapToGlobal(QPoint(2, 2)), texto, duenio);
    QWidget* tip = nullptr;
    // The tooltip is a private Qt class with no public accessor, so it is found among the
    // top-level widgets by class name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
    // No tooltip gives an invalid colour, whose name reads "#000000", so in the light theme the
    // comparison with white fails instead of passing unnoticed.
    if (!tip) return {};
    // Samples the horizontal middle, three pixels up from the bottom edge, to hit background and
    // not letters: for a tooltip of 120 by 24 that is the pixel at 60, 21.
    const QColor c = tip->grab().toImage().pixelColor(tip->width() / 2, tip->height() - 3);
    QToolTip::hideText();
    return c;
}

TEST_F(Ventana, LosTooltipsSeLeenEnLosDosTemas) {
    db->set_config(QStringLiteral("nombre_farmacia"), QStringLiteral("Veterinaria del Bosque"));
    for (bool oscuro : {false, true}) {
        std::unique_ptr<VentanaPrincipal> v(ventana_de(admin, oscuro));
        v->show();
        const QColor esperado(oscuro ? estilos_qt::O_PANEL : QStringLiteral("#ffffff"));
        // Two kinds of owner are tried, a label of the window and a sidebar button, because each
        // has style rules of its own that could reach the tooltip.
        for (QWidget* duenio : {static_cast<QWidget*>(v->nombre_negocio), static_cast<QWidget*>(v->boton_de("ventas"))})
            EXPECT_EQ(fondo_del_tooltip(duenio, QStringLiteral("Veterinaria del Bosque")).name().toStdString(),
                      esperado.name().toStdString())
                << (oscuro ? "dark " : "light ") << duenio->metaObject()->className();
    }
}

TEST_F(Ventana, ElCajeroVeLoQueSusPermisosAbren) {
    const CasoCajero casos[] = {
        {{}, {"tickets"}},
        {{{"ver_reportes", true}}, {"reportes", "tickets"}},
        {{{"ver_controlados", true}}, {"controlados", "tickets"}},
        {{{"ver_reportes", true}, {"ver_controlados", true}}, {"reportes", "controlados", "tickets"}},
        // Keys that only enable buttons inside screens add no screen.
        {{{"agregar_producto", true}, {"editar_precios", true}, {"eliminar_producto", true}}, {"tickets"}},
    };
    for (const CasoCajero& c : casos) {
        // Permissions are stored before the window exists, because the sidebar is put together
        // from them when it is built.
        db->set_permisos_empleado(cajero.entero(QStringLiteral("id")), c.permisos);
        std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
        // These ten screens need no permission, and the tickets screen closes the list in each
        // case. Only reports and controlled products come and go with their keys.
        QStringList esperados{"ventas",   "productos", "mascotas",  "clientes",    "consulta_doctor",
                              "hospital", "agenda",    "servicios", "movimientos", "promociones"};
        esperados += c.administracion;
        EXPECT_EQ(v->ids_de_pantallas(), esperados) << c.permisos.keys().join(',').toStdString();
        EXPECT_EQ(v->etiqueta_usuario->texto_completo(), QStringLiteral("Beto Pérez Gómez (Empleado)"));
        // Hidden items have no screen and no button.
        EXPECT_EQ(v->pantalla(QStringLiteral("empleados")), nullptr);
        EXPECT_EQ(v->boton_de(QStringLiteral("auditoria")), nullptr);
    }
}

TEST_F(Ventana, UnGrupoSinItemsVisiblesSeOmite) {
    const QList<ventana_qt::GrupoNavegacion> grupos{
        {"solo_admin", "Solo admin", "🔒", "#000000", {{"a", "🅰 A", "", "admin"}, {"b", "🅱 B", "", "ver_reportes"}}},
        {"para_todos", "Para todos", "🌍", "#111111", {{"c", "© C", "", ""}}},
    };
    // Without ver_reportes the first group loses item a, which is for administrators, and item b,
    // so the whole group goes and one remains. With the permission b comes back and the group
    // returns holding just that item.
    const auto visibles = ventana_qt::grupos_visibles(grupos, false, {{"ver_reportes", false}});
    ASSERT_EQ(visibles.size(), 1);
    EXPECT_EQ(visibles[0].id, QStringLiteral("para_todos"));
    const auto con_permiso = ventana_qt::grupos_visibles(grupos, false, {{"ver_reportes", true}});
    ASSERT_EQ(con_permiso.size(), 2);
    ASSERT_EQ(con_permiso[0].items.size(), 1);
    EXPECT_EQ(con_permiso[0].items[0].id, QStringLiteral("b"));
    // An administrator passes with an empty permission map, so both items of the first group
    // remain.
    EXPECT_EQ(ventana_qt::grupos_visibles(grupos, true, {}).value(0).items.size(), 2);
}

struct CasoBandera {
    const char* pantalla;
    const char* clave;
};

TEST_F(Ventana, LasBanderasDeLasPantallasSiguenLosPermisosDelEmpleado) {
    const CasoBandera casos[] = {{"productos", "agregar_producto"}, {"productos", "editar_precios"},
                                 {"productos", "eliminar_producto"}, {"promociones", "gestionar_promociones"}};
    doble(QStringLiteral("productos"));
    doble(QStringLiteral("promociones"));
    // Only two of the four keys are stored. The expected map below has the other two as false, so
    // a key that is absent counts as denied.
    db->set_permisos_empleado(cajero.entero(QStringLiteral("id")),
                              {{"editar_precios", true}, {"gestionar_promociones", false}});
    const QMap<QString, bool> del_cajero{{"agregar_producto", false},
                                         {"editar_precios", true},
                                         {"eliminar_producto", false},
                                         {"gestionar_promociones", false}};
    std::unique_ptr<VentanaPrincipal> vc(ventana_de(cajero));
    // The cashier's flags are read before the administrator's window is built, because building it
    // replaces the entries in dobles with its own screens.
    for (const CasoBandera& c : casos) EXPECT_EQ(dobles[c.pantalla]->permiso(c.clave), del_cajero[c.clave]) << c.clave;
    std::unique_ptr<VentanaPrincipal> va(ventana_de(admin));  // administrators hold every permission
    for (const CasoBandera& c : casos) EXPECT_TRUE(dobles[c.pantalla]->permiso(c.clave)) << c.clave;
}

TEST_F(Ventana, LasPantallasSinConstruirSonPaginasPendientesQueNombranLaPantalla) {
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    auto* p = qobject_cast<PantallaPendiente*>(v->pantalla(QStringLiteral("agenda")));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->titulo->text(), QStringLiteral("📅 Agenda"));
    EXPECT_FALSE(p->aviso->text().isEmpty());
    EXPECT_EQ(p->property("id_pantalla").toString(), QStringLiteral("agenda"));
    // Ties three views together: the position in ids_de_pantallas, the position in the stack and
    // what pagina_en returns. Code that walks the pages by index relies on those positions
    // agreeing.
    const int n = v->paginas->indexOf(v->paginas->widget(v->ids_de_pantallas().indexOf(QStringLiteral("agenda"))));
    EXPECT_EQ(v->pagina_en(n), p);
    EXPECT_EQ(v->paginas->widget(n)->property("id_pantalla").toString(), QStringLiteral("agenda"));
}

TEST_F(Ventana, MostrarRefrescaLaPantallaYMarcaSuBoton) {
    PantallaDePrueba* clientes = nullptr;
    doble(QStringLiteral("clientes"), &clientes);
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    EXPECT_EQ(v->pantalla_actual, QStringLiteral("ventas"));
    // Building the window already shows the cash register, and showing a screen refreshes it,
    // hence one refresh before any click.
    EXPECT_EQ(caja->refrescos, 1);
    v->boton_de(QStringLiteral("clientes"))->click();
    EXPECT_EQ(v->pagina_actual(), clientes);
    EXPECT_EQ(clientes->refrescos, 1);
    EXPECT_TRUE(v->boton_de(QStringLiteral("clientes"))->styleSheet().contains(QStringLiteral("border-left: 5px solid white")));
    EXPECT_FALSE(v->boton_de(QStringLiteral("ventas"))->styleSheet().contains(QStringLiteral("border-left")));
    v->boton_de(QStringLiteral("clientes"))->click();  // the active one refreshes again
    EXPECT_EQ(clientes->refrescos, 2);
    // A screen that throws while refreshing must not break navigation: the window handles the
    // exception and mostrar returns normally.
    clientes->falla_al_refrescar = true;
    EXPECT_NO_THROW(v->mostrar(QStringLiteral("clientes")));
    EXPECT_EQ(v->etiqueta_de(QStringLiteral("clientes")), QStringLiteral("👥 Clientes"));
    EXPECT_EQ(v->etiqueta_de(QStringLiteral("ventas")), QStringLiteral("🛒 Caja"));
    // An id with no label comes back unchanged, so the caller always has something to display.
    EXPECT_EQ(v->etiqueta_de(QStringLiteral("otra")), QStringLiteral("otra"));
    // Written as try and catch because the message is checked as well as the type. The screen
    // exists in the program, but this cashier's window does not have it.
    try {
        v->mostrar(QStringLiteral("empleados"));
        ADD_FAILURE() << "sin excepción";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "No hay pantalla con id 'empleados'");
    }
}

TEST_F(Ventana, PlegarDejaSoloLosIconosYSobreviveAOtraVentana) {
    std::unique_ptr<VentanaPrincipal> v(ventana_de(admin));
    EXPECT_EQ(v->marco_rail->maximumWidth(), estilos_qt::ANCHO_RAIL);
    EXPECT_EQ(v->rail->maximumWidth(), estilos_qt::ANCHO_RAIL);
    EXPECT_EQ(v->boton_plegar->text(), QStringLiteral("‹  Ocultar menú"));
    v->boton_plegar->click();
    EXPECT_TRUE(v->plegado);
    EXPECT_EQ(v->rail->maximumWidth(), estilos_qt::ANCHO_RAIL_PLEGADO);
    EXPECT_EQ(v->marco_rail->maximumWidth(), estilos_qt::ANCHO_RAIL_PLEGADO);
    // With minimum and maximum equal the width is fixed, so the layout cannot stretch the folded
    // bar.
    EXPECT_EQ(v->marco_rail->minimumWidth(), estilos_qt::ANCHO_RAIL_PLEGADO);
    EXPECT_EQ(v->boton_de(QStringLiteral("consulta_doctor"))->text(), QStringLiteral("🩺"));
    // Once folded, the button's full label is available only in its tooltip.
    EXPECT_EQ(v->boton_de(QStringLiteral("consulta_doctor"))->toolTip(), QStringLiteral("🩺 Consulta / Dr."));
    EXPECT_EQ(v->boton_plegar->text(), QStringLiteral("›"));
    EXPECT_EQ(v->boton_plegar->toolTip(), QStringLiteral("Mostrar el menú completo"));
    // The window is never shown here, so isVisible would be false for any label. isHidden tells
    // whether the title itself was hidden.
    for (const QLabel* t : v->titulos_de_grupo) EXPECT_TRUE(t->isHidden());
    EXPECT_EQ(db->get_config(QStringLiteral("menu_plegado")), QStringLiteral("1"));
    // The folded state travels through the menu_plegado setting, and the second window reads it
    // while it is being built.
    std::unique_ptr<VentanaPrincipal> otra(ventana_de(admin));
    EXPECT_TRUE(otra->plegado);
    EXPECT_EQ(otra->boton_de(QStringLiteral("ventas"))->text(), QStringLiteral("🛒"));
}

// On a 768 px screen the window is left about 728 px high by the task bar; the frame adds its title.
TEST_F(Ventana, CadaBotonDeLaBarraLateralSeAlcanzaPlegadaYAbiertaEnPantallasBajas) {
    for (const QSize pantalla : {QSize(1366, 728), QSize(1024, 728)}) {
        for (bool plegada : {false, true}) {
            std::unique_ptr<VentanaPrincipal> v(ventana_de(admin));
            // The folded state is stored and outlives the window, so a new one may start either
            // way and is toggled only when it differs. For instance, the second screen size starts
            // folded because the first one ended so.
            if (v->plegado != plegada) v->alternar_plegado();
            // The size given to a window excludes its frame, so the title bar's height is
            // subtracted from the space available.
            v->resize(pantalla.width(), pantalla.height() - pantalla_qt::ALTO_DEL_MARCO);
            v->show();
            // Lets the layout give widgets their final sizes; the positions measured below would
            // be wrong before that.
            QCoreApplication::processEvents();
            QList<QPushButton*> botones;
            for (const QString& id : v->ids_de_pantallas()) botones.append(v->boton_de(id));
            botones.append(v->boton_plegar);
            const QRect vista = v->marco_rail->viewport()->rect();
            // A mouse user needs the bar to know there is more below and to get there.
            ASSERT_GT(v->rail->height(), vista.height()) << "the sidebar fits: this case shows nothing";
            EXPECT_TRUE(v->marco_rail->verticalScrollBar()->isVisible()) << (plegada ? "folded " : "open ") << pantalla.width();
            for (QPushButton* b : botones) {
                // Scrolls with no margin just far enough to show the button, then compares its
                // rectangle in the viewport's own coordinates. A button wider than the bar or
                // taller than the view could not pass.
                v->marco_rail->ensureWidgetVisible(b, 0, 0);
                const QRect en_vista(b->mapTo(v->marco_rail->viewport(), QPoint(0, 0)), b->size());
                EXPECT_TRUE(vista.contains(en_vista))
                    << b->text().toStdString() << (plegada ? " folded " : " open ") << pantalla.width();
                // Compares the room inside the button with the width of its text, which catches
                // labels that are reachable but cut short.
                EXPECT_GE(b->contentsRect().width(), b->fontMetrics().horizontalAdvance(b->text()))
                    << b->text().toStdString() << " is cut" << (plegada ? " folded " : " open ") << pantalla.width();
            }
        }
    }
}

// An icon can take several code points: the heart carries a variation selector and the doctor is a
// joined sequence. Cutting after the first character would break them, so the label is cut at its
// first space. A label that begins with a space gives that space.
TEST_F(Ventana, ElIconoDeUnaEtiquetaConservaLosEmojiCompuestos) {
    const QPair<QString, QString> casos[] = {
        {QStringLiteral("🛒 Caja"), QStringLiteral("🛒")},
        {QStringLiteral("❤️ Salud"), QStringLiteral("❤️")},
        {QStringLiteral("👩‍⚕️ Doctora"), QStringLiteral("👩‍⚕️")},
        {QStringLiteral(" Raro"), QStringLiteral(" ")},
    };
    for (const auto& [etiqueta, icono] : casos) EXPECT_EQ(ventana_qt::_icono_de(etiqueta), icono) << etiqueta.toStdString();
}

TEST_F(Ventana, ElTemaOscuroAclaraLosTitulosDeGrupo) {
    std::unique_ptr<VentanaPrincipal> v(ventana_de(admin, true));
    const QStringList t = titulos(*v);
    // The title is looked up by its text and not by a fixed position, so the check holds if groups
    // are reordered.
    EXPECT_TRUE(v->titulos_de_grupo[t.indexOf(QStringLiteral("📊  Administración"))]->styleSheet().contains(
        QStringLiteral("#cbbdb8")));
    EXPECT_TRUE(v->titulos_de_grupo[t.indexOf(QStringLiteral("📦  Catálogo"))]->styleSheet().contains(QStringLiteral("#95b9e2")));
    PantallaDePrueba* clientes = nullptr;
    PantallaDePrueba* mascotas = nullptr;
    // These doubles are registered after the first window was built, so only the second window has
    // them.
    doble(QStringLiteral("clientes"), &clientes);
    doble(QStringLiteral("mascotas"), &mascotas);
    std::unique_ptr<VentanaPrincipal> w(ventana_de(admin, false));
    w->mostrar(QStringLiteral("mascotas"));
    // The counts are taken before the theme changes, because showing the screens has already
    // refreshed some of them.
    const int refrescos_clientes = clientes->refrescos;
    const int refrescos_mascotas = mascotas->refrescos;
    w->cambiar_tema(true);
    EXPECT_EQ(estilos_qt::hoja_de(w.get()), estilos_qt::hoja(true));
    // The screen shown is restyled and refreshed at once; every screen has the flag.
    EXPECT_EQ(mascotas->styleSheet(), estilos_qt::hoja(true));
    EXPECT_EQ(mascotas->refrescos, refrescos_mascotas + 1);
    EXPECT_TRUE(clientes->oscuro);
    // A hidden screen takes the sheet of the last repaint when it is shown, with one refresh.
    w->cambiar_tema(false);
    // Two changes take place while the customers screen is hidden, yet showing it costs one
    // refresh, so hidden changes do not pile up.
    w->cambiar_tema(true);
    w->mostrar(QStringLiteral("clientes"));
    EXPECT_EQ(clientes->styleSheet(), estilos_qt::hoja(true));
    EXPECT_EQ(clientes->refrescos, refrescos_clientes + 1);
    EXPECT_EQ(db->get_config(QStringLiteral("tema_oscuro")), QStringLiteral("1"));
    EXPECT_TRUE(w->titulos_de_grupo[0]->styleSheet().contains(QStringLiteral("#95b9e2")));
}

// Counts the restyles Qt sends a widget.
class CuentaRestilos : public QObject {
public:
    int veces = 0;
    // Returns false so that the event still reaches the widget; the filter counts without altering
    // what is painted.
    bool eventFilter(QObject*, QEvent* evento) override {
        if (evento->type() == QEvent::StyleChange) ++veces;
        return false;
    }
};

// The background the sheet gave a widget.
std::string fondo_de(const QWidget* w) { return w->palette().color(QPalette::Base).name().toStdString(); }

TEST_F(Ventana, UnRepintadoRestilaLoQueSeVeYLaPantallaOcultaTomaLaHojaAlMostrarse) {
    PantallaDePrueba* clientes = nullptr;
    PantallaDePrueba* mascotas = nullptr;
    doble(QStringLiteral("clientes"), &clientes);
    doble(QStringLiteral("mascotas"), &mascotas);
    std::unique_ptr<VentanaPrincipal> v(ventana_de(admin, false));
    v->show();
    v->mostrar(QStringLiteral("mascotas"));
    // Both filters are declared after the window and so are destroyed before it. Qt drops a filter
    // from its target when the filter dies, so the screens are not left calling a dead object.
    CuentaRestilos en_clientes, en_mascotas;
    clientes->installEventFilter(&en_clientes);
    mascotas->installEventFilter(&en_mascotas);
    // The theme colours are passed through QColor so that both sides are compared in the same
    // #rrggbb form.
    const std::string claro = QColor(estilos_qt::FONDO).name().toStdString();
    const std::string oscuro = QColor(estilos_qt::O_FONDO).name().toStdString();
    EXPECT_EQ(fondo_de(mascotas), claro);

    v->cambiar_tema(true);
    // Restyling a widget tree is costly, so a hidden screen gets no style event at the change and
    // is brought up to date when it is next shown.
    EXPECT_EQ(en_clientes.veces, 0);
    EXPECT_GT(en_mascotas.veces, 0);
    EXPECT_EQ(fondo_de(mascotas), oscuro);
    // The window's own parts, the menus of its menu bar included; the sidebar's own colour still wins.
    QWidget* menu = v->layout()->menuBar();
    ASSERT_NE(menu, nullptr);
    std::vector<QWidget*> partes{menu, v->nombre_negocio->parentWidget(), v->marco_rail->verticalScrollBar()};
    for (QMenu* m : menu->findChildren<QMenu*>()) partes.push_back(m);
    // Three parts are listed by hand, so a count above four means that at least two menus were
    // found and the loop below really covers them.
    EXPECT_GT(partes.size(), 4u);
    for (QWidget* w : partes) {
        // A widget that has not been shown yet gets its style only when polished, so this makes
        // its palette reflect the sheet before it is read.
        w->ensurePolished();
        EXPECT_EQ(fondo_de(w), oscuro) << w->metaObject()->className();
    }
    EXPECT_EQ(fondo_de(v->marco_rail), QColor(estilos_qt::color_del_rail(true)).name().toStdString());
    EXPECT_EQ(fondo_de(v->rail), QColor(estilos_qt::color_del_rail(true)).name().toStdString());

    v->mostrar(QStringLiteral("clientes"));
    EXPECT_GT(en_clientes.veces, 0);
    EXPECT_EQ(fondo_de(clientes), oscuro);

    // Dialogs opened after the change, over the window and over the screen, take the new theme: through
    // hoja_de, and one without a sheet of its own from the window as before.
    for (const bool tema : {true, false}) {
        if (!tema) v->cambiar_tema(false);
        const std::string esperado = tema ? oscuro : claro;
        // A dialog can be opened over the window or over a screen. Both parents are tried because
        // a screen carries a sheet of its own, which could be out of date while the window's is
        // not.
        for (QWidget* padre : {static_cast<QWidget*>(v.get()), static_cast<QWidget*>(clientes)}) {
            QDialog con_marco(padre);
            marco_qt::armar_marco(&con_marco, {.titulo = QStringLiteral("Prueba")});
            EXPECT_EQ(con_marco.styleSheet(), estilos_qt::hoja(tema));
            // This dialog sets no sheet, so its colours come from its parent through Qt's own
            // inheritance. It has to be shown for the style to be applied.
            QDialog sin_hoja(padre);
            sin_hoja.show();
            EXPECT_EQ(fondo_de(&sin_hoja), esperado) << padre->metaObject()->className();
        }
    }
    // A screen that went hidden is left alone by the next repaint.
    en_mascotas.veces = 0;
    // The customers screen is the visible one by now, so the pets screen, shown earlier and hidden
    // since, gets no style event.
    v->cambiar_tema(true);
    EXPECT_EQ(en_mascotas.veces, 0);
}

TEST_F(Ventana, TrasConfigurarSeReleeElNombreYSeRefrescanLasPantallas) {
    PantallaDePrueba* clientes = nullptr;
    PantallaDePrueba* mascotas = nullptr;
    doble(QStringLiteral("clientes"), &clientes);
    doble(QStringLiteral("mascotas"), &mascotas);
    std::unique_ptr<VentanaPrincipal> v(ventana_de(admin));
    // Only a screen shown before re-reads; one never shown reads when it first is.
    v->mostrar(QStringLiteral("clientes"));
    // Leaves the customers screen hidden but already shown once, which is what makes it eligible
    // for the refresh below.
    v->mostrar(QStringLiteral("ventas"));
    const int antes = clientes->refrescos;
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Kelmora - Kelmora"));
    // With no business name stored, the title and the label fall back on different defaults. Once
    // the name is set, both take it from the same setting.
    EXPECT_EQ(v->nombre_negocio->texto_completo(), QStringLiteral("Mi Veterinaria"));
    db->set_config(QStringLiteral("nombre_farmacia"), QStringLiteral("Clínica Patitas"));
    // The double will throw, yet the title and the label must still be updated. It counts the call
    // before failing, which is why the counter still goes up by one.
    clientes->falla_al_refrescar = true;
    EXPECT_NO_THROW(v->tras_configurar());
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Kelmora - Clínica Patitas"));
    EXPECT_EQ(v->nombre_negocio->texto_completo(), QStringLiteral("Clínica Patitas"));
    EXPECT_EQ(clientes->refrescos, antes + 1);
    EXPECT_EQ(mascotas->refrescos, 0);
}

// ---- top bar ----

TEST_F(Ventana, LosContadoresSumanExistenciasVentasEnEsperaYPendientes) {
    // These two have a stock of 1 against a minimum of 3 and count as low; the third product has
    // 10 and does not.
    for (const char* codigo : {"A1", "A2"})
        db->agregar_producto(codigo, QStringLiteral("Producto %1").arg(codigo), {}, {}, 10, 20, 1, 3, {}, {}, {});
    db->agregar_producto("A3", "Con existencias", {}, {}, 10, 20, 10, 3, {}, {}, {});
    const qint64 cliente = db->agregar_cliente(QStringLiteral("Juan Pérez"), QStringLiteral("5512345678"), {}, {});
    const qint64 mascota = db->agregar_mascota(cliente, QStringLiteral("Firulais"), QStringLiteral("Perro"));
    // The boosters fall on 10 March, six days after the frozen date, near enough to be counted as
    // calls to make.
    for (const char* vacuna : {"Rabia", "Parvovirus", "Moquillo"})
        db->registrar_aplicacion(mascota, QStringLiteral("vacuna"), vacuna,
                                 {.fecha_aplicacion = QStringLiteral("2023-03-10"), .fecha_refuerzo = QStringLiteral("2024-03-10")});
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    caja->espera = {una_venta_en_espera(QStringLiteral("2024-03-04 08:30:00"))};
    v->actualizar_contadores();
    // Two products low on stock, one sale on hold and three boosters due add up to 6. The calls
    // button counts the three boosters alone.
    EXPECT_EQ(v->boton_alertas->text(), QStringLiteral("🔔 Alertas (6)"));
    EXPECT_EQ(v->boton_pendientes->text(), QStringLiteral("☎ Por llamar (3)"));
    EXPECT_EQ(v->boton_notas->text(), QStringLiteral("📝 Notas"));
    // The middle note holds only spaces and is not counted, so three slots give 2. With no notes
    // the button shows no number at all.
    db->set_notas_personalizadas({QStringLiteral("Surtir el viernes"), QStringLiteral("   "), QStringLiteral("Llamar")});
    v->actualizar_contadores();
    EXPECT_EQ(v->boton_notas->text(), QStringLiteral("📝 Notas (2)"));

    v->boton_alertas->click();
    EXPECT_EQ(alertas_abiertas, 1);
    // The alerts dialog receives the start times of the held sales from the window, because those
    // sales live in the cash register and not in the database.
    EXPECT_EQ(horas_vistas, QList<QDateTime>{caja->espera[0].hora});
    v->boton_pendientes->click();
    v->boton_notas->click();
    EXPECT_EQ(pendientes_abiertos, 1);
    EXPECT_EQ(notas_abiertas, 1);
}

TEST_F(Ventana, LosContadoresCaenACeroCuandoElStoreFalla) {
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    abrir_turno();
    v->pintar_turno();
    // Removes the tables the counters read, so their queries fail while the connection itself
    // still works. Closing the database further down covers the harder failure.
    conexion_de(*db).ejecutar_script(QStringLiteral("DROP TABLE aplicaciones; DROP TABLE productos;"));
    EXPECT_EQ(v->contar_pendientes(), 0);
    EXPECT_EQ(v->contar_alertas(), 0);
    db->close();
    v->actualizar_contadores();
    EXPECT_EQ(v->boton_alertas->text(), QStringLiteral("🔔 Alertas (0)"));
    EXPECT_EQ(v->boton_notas->text(), QStringLiteral("📝 Notas"));
    // The shift button is not reset on an error: showing "open shift" while one may be open would
    // mislead the cashier.
    EXPECT_EQ(v->boton_turno->text(), QStringLiteral("🔒 Cerrar turno"));  // kept its look
}

TEST_F(Ventana, ElBotonDeTurnoTieneDosEstados) {
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    EXPECT_EQ(v->boton_turno->text(), QStringLiteral("💰 Abrir turno"));
    EXPECT_TRUE(v->boton_turno->styleSheet().contains(estilos_qt::EXITO));
    abrir_turno();
    v->pintar_turno();
    EXPECT_EQ(v->boton_turno->text(), QStringLiteral("🔒 Cerrar turno"));
    EXPECT_TRUE(v->boton_turno->styleSheet().contains(estilos_qt::PELIGRO));
    // A click hands the shift to the cash register, then the button is repainted.
    caja->al_cortar = [this] { cerrar_turno_en_el_store(); };
    // Starts the count afresh, so that the one expected below belongs to this click.
    caja->turnos = 0;
    v->boton_turno->click();
    EXPECT_EQ(caja->turnos, 1);
}

TEST_F(Ventana, SinCajaElBotonDeTurnoAbreYCierraConLosDialogosDelTurno) {
    // Without this entry the window has no cash register, and the shift button has to use the
    // shift dialogs directly.
    registro().quitar(QStringLiteral("ventas"));
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    EXPECT_EQ(v->caja, nullptr);
    {
        // The click further down blocks while the dialog is open, so the watcher that fills it in
        // and accepts is prepared first. The braces end it before the closing dialog gets its own.
        AlMostrarse<DialogoAbrirTurno> ver([](DialogoAbrirTurno* d) {
            d->monto->setValue(300);
            d->boton_abrir->click();
        });
        auto silencio = dialogos_qt::silenciar(true);
        v->boton_turno->click();
    }
    ASSERT_TRUE(db->turno_abierto());
    // The shift is recorded under the employee of this window and not under whoever was created
    // first.
    EXPECT_EQ(db->turno_abierto()->texto(QStringLiteral("empleado_usuario")), QStringLiteral("beto"));
    EXPECT_EQ(v->boton_turno->text(), QStringLiteral("🔒 Cerrar turno"));
    {
        AlMostrarse<DialogoCerrarTurno> ver([](DialogoCerrarTurno* d) {
            // Nothing was sold, so counting the same 300 that opened the shift leaves no
            // difference.
            d->contado->setValue(300);
            d->boton_cerrar->click();
        });
        auto silencio = dialogos_qt::silenciar(true);
        v->boton_turno->click();
        // Confirms that the closing dialog really appeared, and appeared once, so the shift was
        // not closed by another route.
        EXPECT_EQ(ver.veces, 1);
    }
    EXPECT_FALSE(db->turno_abierto());
    EXPECT_EQ(v->boton_turno->text(), QStringLiteral("💰 Abrir turno"));
}

// ---- closing ----

TEST_F(Ventana, CerrarConUnaVentaEnEsperaSeNiegaYLaTraeDeVuelta) {
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    // Moves away from the cash register first, so that being brought back to it can be noticed.
    v->mostrar(QStringLiteral("clientes"));
    caja->espera = {una_venta_en_espera(QStringLiteral("2024-03-04 08:30:00"))};
    auto silencio = dialogos_qt::silenciar(true);
    EXPECT_FALSE(v->close());
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0],
              (dialogos_qt::Registro{QStringLiteral("warning"), QStringLiteral("Ventas en espera"),
                                     QStringLiteral("Hay una venta pendiente. Finalízala o elimínala antes de cerrar el sistema.")}));
    EXPECT_EQ(caja->vistas_en_espera, 1);
    EXPECT_EQ(v->pantalla_actual, QStringLiteral("ventas"));
    // The flag must drop after a refusal; left on, it would make the window ignore later attempts
    // to close.
    EXPECT_FALSE(v->_cerrando);
    // The backup comes after the checks, so a refused exit writes nothing.
    EXPECT_EQ(respaldos_escritos(), 0);
}

TEST_F(Ventana, CerrarConUnaNotaGuardadaSeNiegaYAbreLasNotas) {
    // The note sits in the second of three slots and the others are empty, so the check has to
    // look at them all and treat an empty slot as no note.
    db->set_notas_personalizadas({QString(), QStringLiteral("No aceptar cheques"), QString()});
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    auto silencio = dialogos_qt::silenciar(true);
    EXPECT_FALSE(v->close());
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0].titulo, QStringLiteral("Notas pendientes"));
    EXPECT_EQ(silencio.registro()[0].mensaje, QStringLiteral("Hay una nota guardada. Quítala antes de cerrar el sistema."));
    EXPECT_EQ(notas_abiertas, 1);
}

TEST_F(Ventana, UnaSegundaPeticionDeCierreDuranteElProtocoloSeIgnora) {
    db->set_notas_personalizadas({QStringLiteral("Nota"), QString(), QString()});
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    // Runs inside the notes hook, so the first close is still on the stack. The event sent here is
    // a second close arriving in the middle of it, as an impatient click on the title bar would
    // be.
    al_abrir_notas = [&] {
        EXPECT_TRUE(v->_cerrando);
        QCloseEvent otra;
        QCoreApplication::sendEvent(v.get(), &otra);
        EXPECT_FALSE(otra.isAccepted());
    };
    auto silencio = dialogos_qt::silenciar(true);
    EXPECT_FALSE(v->close());
    // The notes opened once, so the nested request did not start the checks again.
    EXPECT_EQ(notas_abiertas, 1);
    EXPECT_FALSE(v->_cerrando);
}

TEST_F(Ventana, ConElTurnoAbiertoElCierrePasaPorElCorte) {
    abrir_turno();
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    {
        auto silencio = dialogos_qt::silenciar(true);
        // The double has no al_cortar yet, so the cut is called but the shift stays open. The
        // window checks the shift after the cut, and that makes it refuse.
        EXPECT_FALSE(v->close());  // the cut was cancelled
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0],
                  (dialogos_qt::Registro{
                      QStringLiteral("warning"), QStringLiteral("Turno de caja abierto"),
                      QStringLiteral("Hay un turno de caja abierto. Debes cerrarlo (corte de caja) antes de cerrar el sistema.")}));
        EXPECT_EQ(caja->cortes, 1);
        EXPECT_TRUE(db->turno_abierto());
    }
    {
        auto silencio = dialogos_qt::silenciar(true);
        EXPECT_FALSE(v->close());  // asked again
        EXPECT_EQ(caja->cortes, 2);
    }
    // Switched on just to see the accepted exit switch it off.
    v->encender_tazumi_movil();
    ASSERT_TRUE(ultimo_servidor->encendido());
    // From now on the cut really closes the shift, so the third attempt can go through.
    caja->al_cortar = [this] { cerrar_turno_en_el_store(); };
    auto silencio = dialogos_qt::silenciar(true);
    EXPECT_TRUE(v->close());
    EXPECT_EQ(caja->cortes, 3);
    // The shift warning is shown before the cut and the backup notice after it, so an accepted
    // exit that needed a cut leaves two messages.
    ASSERT_EQ(silencio.registro().size(), 2);
    EXPECT_EQ(silencio.registro()[1],
              (dialogos_qt::Registro{QStringLiteral("info"), QStringLiteral("Cerrando el sistema"),
                                     QStringLiteral("Se realizará una copia de seguridad de la base de datos antes de salir.")}));
    EXPECT_EQ(respaldos_escritos(), 1);
    // The window has closed but has not been deleted, so the server it owns can still be asked.
    EXPECT_FALSE(ultimo_servidor->encendido());
    // Once accepted, later requests are ignored.
    QCloseEvent otra;
    QCoreApplication::sendEvent(v.get(), &otra);
    EXPECT_FALSE(otra.isAccepted());
    EXPECT_EQ(caja->cortes, 3);
}

TEST_F(Ventana, UnRespaldoDeSalidaFallidoSeAvisaYElProgramaTermina) {
    // Done before the window is built, so the exit backup has nowhere to write.
    romper_respaldos();
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    auto silencio = dialogos_qt::silenciar(true);
    EXPECT_TRUE(v->close());
    // The first entry is the notice that a copy will be made and the second is its failure. The
    // window still accepts the close, so a full or broken disk cannot keep the user inside the
    // program.
    ASSERT_EQ(silencio.registro().size(), 2);
    EXPECT_EQ(silencio.registro()[1].tipo, QStringLiteral("error"));
    EXPECT_EQ(silencio.registro()[1].titulo, QStringLiteral("Error al respaldar"));
    EXPECT_TRUE(silencio.registro()[1].mensaje.startsWith(QStringLiteral("No se pudo generar la copia de seguridad:\n")));
}

TEST_F(Ventana, TrasImportarLaBaseLaVentanaCierraSinRevisarNada) {
    // A note, an open shift and a held sale are set up together. Any one of them would refuse the
    // exit while the database is open.
    db->set_notas_personalizadas({QStringLiteral("Nota"), QString(), QString()});
    abrir_turno();
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    caja->espera = {una_venta_en_espera(QStringLiteral("2024-03-04 08:30:00"))};
    // A closed database is what tells the window that the file was replaced. It then leaves
    // without questions and without a backup.
    db->close();
    auto silencio = dialogos_qt::silenciar(true);
    EXPECT_TRUE(v->close());
    EXPECT_TRUE(silencio.registro().isEmpty());
    EXPECT_EQ(caja->cortes, 0);
    EXPECT_EQ(respaldos_escritos(), 0);
}

TEST_F(Ventana, ElRespaldoPeriodicoAvisaCadaFalla) {
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    EXPECT_EQ(v->timer_respaldo.interval(), respaldos::INTERVALO_RESPALDO_PERIODICO_MS);
    EXPECT_EQ(v->timer_contadores.interval(), ventana_qt::MS_ENTRE_CONTADORES);
    EXPECT_EQ(v->timer_telefono.interval(), ventana_qt::MS_ENTRE_MIRADAS_AL_TELEFONO);
    EXPECT_TRUE(v->timer_respaldo.isActive());
    // Calls the timer's handler directly instead of waiting out its interval. A successful copy
    // says nothing, so the background log stays empty.
    v->_respaldo_periodico();
    EXPECT_EQ(respaldos_escritos(), 1);
    EXPECT_TRUE(fondo->registro().isEmpty());
    romper_respaldos();
    auto silencio = dialogos_qt::silenciar(true);
    v->_respaldo_periodico();
    // The second failure is reported too: a broken backup is not announced once and then
    // forgotten.
    v->_respaldo_periodico();
    ASSERT_EQ(silencio.registro().size(), 2);
    EXPECT_TRUE(silencio.registro()[1].mensaje.startsWith(
        QStringLiteral("No se pudo generar el respaldo automático periódico:\n")));
}

TEST_F(Ventana, UnArchivoDanadoSeAvisaUnaVezConLaCopiaBuenaMasReciente) {
    std::unique_ptr<VentanaPrincipal> v(ventana_de(admin));
    v->_respaldo_periodico();  // a good copy, before the damage
    // The list has the newest copy first, and value(0) gives an empty text instead of failing when
    // there is none.
    const QString buena = respaldos::respaldos_ordenados().value(0);
    ASSERT_FALSE(buena.isEmpty());
    {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Overwrites 4096 bytes starting at offset 40960. The file's beginning stays intact, so it
        // still opens and the damage shows only when the contents are examined.
        ASSERT_TRUE(f.seek(10 * 4096));
        f.write(QByteArray(4096, '\x55'));
    }
    auto silencio = dialogos_qt::silenciar(true);
    v->revisar_base_al_arrancar();
    // The examination runs on a worker thread and its result arrives later through the event loop,
    // so the check keeps retrying for up to 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(silencio.registro().size(), 1, 20000);
    EXPECT_EQ(silencio.registro()[0].titulo, QStringLiteral("Base de datos dañada"));
    EXPECT_TRUE(silencio.registro()[0].mensaje.contains(QDir::toNativeSeparators(buena)))
        << silencio.registro()[0].mensaje.toStdString();
    // Told once: a second finding stays quiet.
    v->revisar_base_al_arrancar();
    // Waits for the second examination to end and then delivers its result. Without both steps the
    // count would be read too early and stay at one for the wrong reason.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(silencio.registro().size(), 1);
}

// ---- user switch ----

TEST_F(Ventana, CambiarDeUsuarioConservaLaBaseYEstrenaVentana) {
    // A QPointer and not an owner: the old window deletes itself after the switch, and this turns
    // null when it does.
    QPointer<VentanaPrincipal> vieja(ventana_de(admin));
    vieja->show();
    vieja->encender_tazumi_movil();
    // Kept aside because the hook moves ultimo_servidor to the new window's server. It may be read
    // until the old window is deleted further down.
    ServidorDePrueba* servidor_viejo = ultimo_servidor;
    // A stored note refuses an exit but must not refuse a change of user, since the program keeps
    // running.
    db->set_notas_personalizadas({QStringLiteral("Las notas no detienen el cambio"), QString(), QString()});
    siguiente_sesion = cajero;
    auto silencio = dialogos_qt::silenciar(true);
    vieja->boton_cambiar_usuario->click();
    EXPECT_EQ(sesiones, 1);
    EXPECT_EQ(preguntas_de_turno, 0);
    VentanaPrincipal* nueva = VentanaPrincipal::viva();
    ASSERT_NE(nueva, nullptr);
    ASSERT_NE(nueva, vieja.data());
    // Compares addresses: the new window works on the same open database object, not on a second
    // connection.
    EXPECT_EQ(&nueva->db(), db.get());
    EXPECT_EQ(nueva->usuario(), QStringLiteral("beto"));
    EXPECT_TRUE(nueva->isVisible());
    EXPECT_FALSE(nueva->isMaximized());
    EXPECT_FALSE(servidor_viejo->encendido());
    EXPECT_TRUE(ultimo_servidor->encendido());
    // The order is the point: the old server goes off before the new one starts, because both
    // would want the same port.
    EXPECT_EQ(ServidorDePrueba::bitacora,
              (QStringList{"encender servidor1", "apagar servidor1", "encender servidor2"}));
    EXPECT_TRUE(silencio.registro().isEmpty());  // no exit checks, no backup message
    EXPECT_EQ(respaldos_escritos(), 0);
    // Until this event is delivered the old window still exists and is merely waiting to be
    // destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(vieja.isNull());
    EXPECT_EQ(nueva->pantalla(QStringLiteral("empleados")), nullptr);  // rights of the new employee
}

TEST_F(Ventana, UnErrorDelAlmacenAlArmarLaNuevaVentanaDejaLaViejaConElError) {
    QPointer<VentanaPrincipal> vieja(ventana_de(admin));
    vieja->show();
    vieja->encender_tazumi_movil();
    // The cash register of the next window meets a store failure while it is built.
    registro().quitar(QStringLiteral("ventas"));
    // Replaces the cash register's factory with one that throws, so the second window fails
    // halfway through its construction while the first one already has its screens.
    registro().pantalla(QStringLiteral("ventas"), [](const ContextoPantalla&) -> PaginaConstruida {
        throw ErrorOperacional(QStringLiteral("La base de datos está ocupada por otro programa."));
    });
    siguiente_sesion = cajero;
    auto silencio = dialogos_qt::silenciar(true);
    vieja->boton_cambiar_usuario->click();
    // Delivers pending deletions, so that the old window surviving means it was not scheduled to
    // go, and not just that it had not gone yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(vieja.isNull());
    EXPECT_EQ(VentanaPrincipal::viva(), vieja.data());
    EXPECT_TRUE(vieja->isVisible());
    EXPECT_EQ(vieja->usuario(), QStringLiteral("ana"));
    EXPECT_TRUE(vieja->timer_contadores.isActive());
    EXPECT_TRUE(vieja->timer_telefono.isActive());
    // The server is handed over only after the new window is complete. Had it been stopped
    // earlier, the log would also hold an "apagar" entry.
    EXPECT_EQ(ServidorDePrueba::bitacora, QStringList{"encender servidor1"});  // its phone server never went off
    EXPECT_EQ(silencio.registro(),
              (QList<dialogos_qt::Registro>{
                  {"error", "No se pudo cambiar de usuario",
                   "No se pudo abrir la ventana de beto; sigue abierta la sesión de ana.\n\nFalló la base de datos:\n"
                   "La base de datos está ocupada por otro programa."}}));
    // Counting top-level windows shows that the half-built one left nothing behind.
    int ventanas = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) ventanas += qobject_cast<VentanaPrincipal*>(w) != nullptr;
    EXPECT_EQ(ventanas, 1);
}

TEST_F(Ventana, SiLaPrimeraVentanaNoSeArmaSeDiceAntesDeTerminar) {
    registro().quitar(QStringLiteral("ventas"));
    registro().pantalla(QStringLiteral("ventas"), [](const ContextoPantalla&) -> PaginaConstruida {
        throw ErrorOperacional(QStringLiteral("No se pudo leer la base de datos."));
    });
    auto silencio = dialogos_qt::silenciar(true);
    // At start-up there is no earlier window to go back to, so the failure comes back as a null
    // pointer once the user has been told.
    EXPECT_EQ(app_qt::abrir_ventana(*db, admin), nullptr);
    EXPECT_EQ(silencio.registro(),
              (QList<dialogos_qt::Registro>{{"error", "No se pudo abrir el sistema",
                                             "La ventana principal no se pudo abrir y el programa se va a cerrar.\n\n"
                                             "Falló la base de datos:\nNo se pudo leer la base de datos."}}));
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<VentanaPrincipal*>(w), nullptr);
}

TEST_F(Ventana, CambiarDeUsuarioSeNiegaConUnaVentaEnEspera) {
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    caja->espera = {una_venta_en_espera(QStringLiteral("2024-03-04 08:30:00"))};
    auto silencio = dialogos_qt::silenciar(true);
    v->_cambiar_usuario();
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0].mensaje,
              QStringLiteral("Hay una venta pendiente. Finalízala o elimínala antes de cambiar de usuario."));
    EXPECT_EQ(caja->vistas_en_espera, 1);
    // The held sale is checked before the sign-in opens, so nobody is asked for a password only to
    // be turned away.
    EXPECT_EQ(sesiones, 0);
    EXPECT_EQ(VentanaPrincipal::viva(), v.get());
}

TEST_F(Ventana, CancelarElInicioDeSesionDejaAlMismoEmpleado) {
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    siguiente_sesion = std::nullopt;
    v->_cambiar_usuario();
    EXPECT_EQ(sesiones, 1);
    EXPECT_EQ(VentanaPrincipal::viva(), v.get());
    // A cancelled sign-in must leave the window working, so its timers have to be running.
    EXPECT_TRUE(v->timer_contadores.isActive());
}

// One row of the switch table: what the user answers, whether the cut really closes the shift, and
// the cuts, sign-ins, change of window and shift state expected afterwards.
struct CasoCambio {
    const char* eleccion;  // nullptr: the dialog was cancelled
    bool corte_completo;
    int cortes;
    int sesiones;
    bool cambia;
    bool turno_abierto_despues;
};

TEST_F(Ventana, CambiarConElTurnoAbiertoSigueLaEleccion) {
    // "corte" goes on to the sign-in only if the shift ended up closed, so an incomplete cut gives
    // one cut and no sign-ins. "solo_corte" stops after the cut either way. "cambiar" leaves the
    // shift open for the next user.
    const CasoCambio casos[] = {
        {nullptr, true, 0, 0, false, true},
        {"corte", false, 1, 0, false, true},
        {"corte", true, 1, 1, true, false},
        {"solo_corte", true, 1, 0, false, false},
        {"solo_corte", false, 1, 0, false, true},
        {"cambiar", true, 0, 1, true, true},
    };
    for (const CasoCambio& c : casos) {
        SCOPED_TRACE(c.eleccion ? c.eleccion : "cancelar");
        // Some rows close the shift and others leave it open, so it is opened again only when
        // needed.
        if (!db->turno_abierto()) abrir_turno();
        sesiones = 0;
        // Held as a bare pointer because some rows end with this window deleting itself;
        // borrar_ventanas removes whatever is left.
        VentanaPrincipal* v = ventana_de(admin);
        // Set after the window is built, since building it is what points caja at the right cash
        // register.
        caja->al_cortar = c.corte_completo ? std::function<void()>([this] { cerrar_turno_en_el_store(); }) : nullptr;
        // If the switch succeeds, the new window moves caja to its own register, so the cuts must
        // be read from the saved pointer.
        CajaDePrueba* caja_vieja = caja;
        eleccion = c.eleccion ? std::optional<QString>(QString::fromLatin1(c.eleccion)) : std::nullopt;
        siguiente_sesion = cajero;
        v->_cambiar_usuario();
        EXPECT_EQ(caja_vieja->cortes, c.cortes);
        EXPECT_EQ(sesiones, c.sesiones);
        EXPECT_EQ(VentanaPrincipal::viva() != v, c.cambia);
        EXPECT_EQ(db->turno_abierto().has_value(), c.turno_abierto_despues);
        if (c.cambia) {
            EXPECT_EQ(VentanaPrincipal::viva()->usuario(), QStringLiteral("beto"));
            EXPECT_EQ(VentanaPrincipal::viva()->boton_turno->text(),
                      c.turno_abierto_despues ? QStringLiteral("🔒 Cerrar turno") : QStringLiteral("💰 Abrir turno"));
        } else {
            EXPECT_EQ(v->boton_turno->text(),
                      c.turno_abierto_despues ? QStringLiteral("🔒 Cerrar turno") : QStringLiteral("💰 Abrir turno"));
        }
        // Destroys the replaced window and then the surviving one, so that the next row starts
        // with none.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        borrar_ventanas();
    }
}

// ---- hand-offs ----

TEST_F(Ventana, UnaCitaSeCobraComoUnRenglonDelServicio) {
    PantallaDePrueba* agenda = nullptr;
    doble(QStringLiteral("agenda"), &agenda);
    const qint64 servicio = db->agregar_servicio(QStringLiteral("Baño y corte"), 250.0);
    const qint64 cita_id = db->agendar_cita(QStringLiteral("Juan Pérez"), servicio, QStringLiteral("2024-03-05"),
                                            QStringLiteral("10:00"),
                                            {.empleado_atendio = QStringLiteral("beto"), .duracion_minutos = 30});
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    v->mostrar(QStringLiteral("agenda"));
    // Taken after the agenda is shown, so that later refreshes come from the two charges alone.
    const int refrescos = caja->refrescos;
    const Fila cita = *db->obtener_cita(cita_id);
    agenda->on_cobrar(cita);
    agenda->on_cobrar(cita);  // the same appointment twice: two lines
    ASSERT_EQ(caja->renglones.size(), 2);
    for (const Renglon& r : caja->renglones) {
        EXPECT_FALSE(r.producto_id);
        EXPECT_EQ(r.servicio_id, servicio);
        EXPECT_EQ(r.nombre, QStringLiteral("Baño y corte"));
        EXPECT_EQ(r.cantidad, 1);
        EXPECT_DOUBLE_EQ(r.precio_unitario, 250.0);
        EXPECT_DOUBLE_EQ(r.costo_unitario, 0.0);
        // A service has no stock to run out of, so its limit is infinite and any quantity passes a
        // stock check.
        EXPECT_TRUE(std::isinf(r.stock_disponible));
        EXPECT_FALSE(r.categoria);
        EXPECT_FALSE(r.es_controlado);
        EXPECT_EQ(r.empleado_atendio, QStringLiteral("beto"));
    }
    EXPECT_EQ(v->pantalla_actual, QStringLiteral("ventas"));
    // Each charge brings the cash register to the front, and showing it refreshes it: two charges,
    // two refreshes.
    EXPECT_EQ(caja->refrescos, refrescos + 2);
    // Charging only adds a line to the sale. The appointment's state is left alone, because the
    // sale may still be abandoned.
    EXPECT_EQ(db->obtener_cita(cita_id)->texto(QStringLiteral("estado")), cita.texto(QStringLiteral("estado")));
}

TEST_F(Ventana, UnaEstanciaCerradaSeCobraPorNoches) {
    PantallaDePrueba* hospital = nullptr;
    doble(QStringLiteral("hospital"), &hospital);
    const qint64 cliente = db->agregar_cliente(QStringLiteral("Juan Pérez"), QStringLiteral("5512345678"), {}, {});
    const qint64 mascota = db->agregar_mascota(cliente, QStringLiteral("Firulais"), QStringLiteral("Perro"));
    const qint64 estancia_id = db->internar(mascota, {.costo_dia = 450.0, .fecha_ingreso = QStringLiteral("2024-03-01 10:00:00")});
    db->cerrar_internamiento(estancia_id);
    Fila estancia = *db->obtener_internamiento(estancia_id);
    // The nights and the total are written by hand, so the result does not hang on how the days
    // are counted: 3 nights at 450 make 1350.
    estancia.set(QStringLiteral("dias"), 3);
    estancia.set(QStringLiteral("estancia"), 1350.0);
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    hospital->on_cobrar(estancia);
    ASSERT_EQ(caja->renglones.size(), 1);
    const Renglon& r = caja->renglones[0];
    EXPECT_EQ(r.nombre, QStringLiteral("Hospitalización de Firulais"));
    // The line carries the nights as its quantity and the daily cost as its price, so the
    // register's own multiplication gives the 1350.
    EXPECT_EQ(r.cantidad, 3);
    EXPECT_DOUBLE_EQ(r.precio_unitario, 450.0);
    EXPECT_FALSE(r.servicio_id);
    EXPECT_FALSE(r.producto_id);
    EXPECT_FALSE(r.empleado_atendio);
    EXPECT_TRUE(std::isinf(r.stock_disponible));

    Fila sin_costo = estancia;
    // A stay stored without a daily cost has a null here, which becomes a price of zero instead of
    // an error.
    sin_costo.set(QStringLiteral("costo_dia"), QVariant());
    EXPECT_DOUBLE_EQ(VentanaPrincipal::renglon_de(sin_costo).precio_unitario, 0.0);
}

TEST_F(Ventana, SinCajaUnCobroNoHaceNada) {
    registro().quitar(QStringLiteral("ventas"));
    PantallaDePrueba* agenda = nullptr;
    doble(QStringLiteral("agenda"), &agenda);
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    v->mostrar(QStringLiteral("agenda"));
    // A row with only the columns used to build a service line; no appointment is needed, because
    // without a cash register the charge stops early.
    Fila cita({QStringLiteral("servicio_id"), QStringLiteral("nombre_servicio"), QStringLiteral("costo")}, {1, "X", 10.0});
    agenda->on_cobrar(cita);
    EXPECT_EQ(v->pantalla_actual, QStringLiteral("agenda"));
}

TEST_F(Ventana, TrasVenderSeRefrescanLasPantallasDeExistencias) {
    // This option marks a screen as one that a sale affects. The customers double is registered
    // without it and must stay untouched.
    for (const char* id : {"productos", "movimientos", "controlados"})
        doble(QString::fromLatin1(id), nullptr, {.tras_la_venta = true});
    doble(QStringLiteral("clientes"));
    std::unique_ptr<VentanaPrincipal> v(ventana_de(admin));
    // A stock screen never shown has nothing to bring up to date: it reads when first shown.
    v->_tras_vender(11);
    // Showing each screen once makes it eligible for after-sale refreshes. Its counter then goes
    // back to zero, so the refresh from showing it is not mixed in.
    for (const char* id : {"productos", "movimientos", "controlados"}) {
        EXPECT_EQ(dobles[id]->refrescos, 0) << id;
        v->mostrar(QString::fromLatin1(id));
        dobles[id]->refrescos = 0;
    }
    v->mostrar(QStringLiteral("ventas"));
    v->_tras_vender(12);
    v->_tras_vender(std::nullopt);  // after a return
    // Two notices, a sale and a return, give two refreshes even though the cash register is the
    // screen in view.
    EXPECT_EQ(dobles["productos"]->refrescos, 2);
    EXPECT_EQ(dobles["movimientos"]->refrescos, 2);
    EXPECT_EQ(dobles["controlados"]->refrescos, 2);
    EXPECT_EQ(dobles["clientes"]->refrescos, 0);
    dobles["productos"]->falla_al_refrescar = true;  // reaches the cash register
    // Unlike a failure while showing a screen, this one is passed on to the caller and not
    // swallowed.
    EXPECT_THROW(v->_tras_vender(13), std::runtime_error);
}

// A screen with its own after-sale refresh gets the sale's id (nothing after a return) instead of refrescar.
TEST_F(Ventana, TrasVenderLlegaConLaVentaALaPantallaQueLaPide) {
    QList<std::optional<qint64>> vistas;
    int refrescos = 0;
    registro().quitar(QStringLiteral("productos"));
    registro().pantalla(
        QStringLiteral("productos"),
        [&](const ContextoPantalla&) {
            // The callbacks hold references to the list and the counter above. Those are declared
            // before the window and so outlive it.
            return PaginaConstruida{.pantalla = new QWidget,
                                    .refrescar = [&] { ++refrescos; },
                                    .tras_vender = [&](std::optional<qint64> id) { vistas.append(id); }};
        },
        {.tras_la_venta = true});
    std::unique_ptr<VentanaPrincipal> v(ventana_de(admin));
    v->mostrar(QStringLiteral("productos"));
    const int antes = refrescos;
    v->_tras_vender(12);
    v->_tras_vender(std::nullopt);
    EXPECT_EQ(vistas, (QList<std::optional<qint64>>{12, std::nullopt}));
    // A screen that supplies tras_vender does not get the plain refresh as well, which would read
    // its data twice.
    EXPECT_EQ(refrescos, antes);
}

TEST_F(Ventana, LaMiradaAlTelefonoSoloRefrescaLoVisibleYSoloSiHuboCambios) {
    PantallaDePrueba* clientes = nullptr;
    PantallaDePrueba* mascotas = nullptr;
    doble(QStringLiteral("clientes"), &clientes);
    doble(QStringLiteral("mascotas"), &mascotas);
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    v->mostrar(QStringLiteral("clientes"));
    EXPECT_EQ(clientes->refrescos, 1);
    // The server's change counter has not moved since the window was built, so looking at it costs
    // no refresh.
    v->_mirar_el_telefono();
    EXPECT_EQ(clientes->refrescos, 1);
    // The window compares this number with the one it last saw. A jump of two still gives one
    // refresh, and only for the visible screen.
    ultimo_servidor->contador = 2;
    db->set_notas_personalizadas({QStringLiteral("del teléfono"), QString(), QString()});
    v->_mirar_el_telefono();
    EXPECT_EQ(clientes->refrescos, 2);
    EXPECT_EQ(mascotas->refrescos, 0);
    EXPECT_EQ(v->boton_notas->text(), QStringLiteral("📝 Notas (1)"));
    clientes->falla_al_refrescar = true;
    ultimo_servidor->contador = 3;
    EXPECT_NO_THROW(v->_mirar_el_telefono());
    v->_mirar_el_telefono();
    // The first look saw the new number and its refresh failed. The second found nothing new, so
    // the number is remembered even after a failure and a broken screen is not retried at each
    // look.
    EXPECT_EQ(clientes->refrescos, 3);
}

TEST_F(Ventana, SinServidorDelTelefonoLaVentanaSigue) {
    // With no factory the window has no phone server, and the calls that use it must cope with a
    // null one.
    ganchos().crear_servidor = nullptr;
    std::unique_ptr<VentanaPrincipal> v(ventana_de(cajero));
    EXPECT_EQ(v->servidor_movil(), nullptr);
    EXPECT_FALSE(v->encender_tazumi_movil());
    EXPECT_NO_THROW(v->_mirar_el_telefono());
    // A busy port: the second window's server stays off without a message.
    ganchos().crear_servidor = [](Database&) { return std::make_unique<ServidorDePrueba>(QStringLiteral("a")); };
    // Both windows get a double with the same name, unlike the numbered ones from SetUp, and the
    // one switched on second stays off.
    std::unique_ptr<VentanaPrincipal> a(ventana_de(cajero));
    std::unique_ptr<VentanaPrincipal> b(ventana_de(cajero));
    EXPECT_TRUE(a->encender_tazumi_movil());
    auto silencio = dialogos_qt::silenciar(true);
    EXPECT_FALSE(b->encender_tazumi_movil());
    EXPECT_TRUE(silencio.registro().isEmpty());
}

// GET /quien over loopback: the body of the reply, or nothing when no server answers.
std::optional<std::string> quien_en(int puerto) {
    // This client blocks the test's own thread while it waits, so it works only because the server
    // answers from another one.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_port = htons(uint16_t(puerto));
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection is the normal sign that no server is listening, so it gives an empty
    // result and not a failure.
    if (::connect(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
        ::close(s);
        return std::nullopt;
    }
    const std::string pedido = "GET /quien HTTP/1.0\r\n\r\n";
    ::send(s, pedido.data(), pedido.size(), MSG_NOSIGNAL);
    std::string r;
    char b[4096];
    // Reads until the server closes the connection, as HTTP/1.0 does after a reply. A single read
    // could return just part of it.
    for (ssize_t n; (n = ::recv(s, b, sizeof b, 0)) > 0;) r.append(b, size_t(n));
    ::close(s);
    // The body begins after the blank line that ends the headers, and the 4 skips those two line
    // breaks. A reply without that line counts as no answer.
    const size_t fin = r.find("\r\n\r\n");
    if (fin == std::string::npos) return std::nullopt;
    return r.substr(fin + 4);
}

TEST_F(Ventana, ElProgramaEnciendeElServidorRealYLoSueltaParaOtraVentana) {
    db->set_config(QStringLiteral("nombre_farmacia"), QStringLiteral("Huellitas"));
    int puerto = 0;  // the first server picks a free port; every later one asks for that same port
    // The port is captured by reference: it is 0 when the first window asks, and already holds the
    // chosen number when the second is built.
    ganchos().crear_servidor = [&puerto](Database& d) { return app_qt::crear_servidor(d, puerto); };
    std::unique_ptr<VentanaPrincipal> a(ventana_de(admin));
    ASSERT_TRUE(a->encender_tazumi_movil());
    puerto = a->servidor_movil()->puerto();
    ASSERT_NE(puerto, 0);
    const auto quien = quien_en(puerto);
    ASSERT_TRUE(quien);
    // Compared as parsed JSON, so the order of the keys and the spacing do not matter.
    EXPECT_EQ(nlohmann::json::parse(*quien),
              (nlohmann::json{{"tipo", "tazumi_movil"}, {"version", 1}, {"negocio", "Huellitas"}}));

    // A second copy on the same port stays off, with no message box; its top bar says so, with why.
    std::unique_ptr<VentanaPrincipal> b(ventana_de(cajero));
    auto silencio = dialogos_qt::silenciar(true);
    // The windows are never shown, so isVisible would be false throughout. isVisibleTo tells
    // whether the notice would appear if its window did.
    EXPECT_FALSE(a->aviso_telefonos->isVisibleTo(a.get()));
    EXPECT_FALSE(b->encender_tazumi_movil());
    EXPECT_FALSE(b->servidor_movil()->encendido());
    EXPECT_TRUE(silencio.registro().isEmpty());
    EXPECT_TRUE(b->aviso_telefonos->isVisibleTo(b.get()));
    EXPECT_EQ(b->aviso_telefonos->text(), QStringLiteral("📱 Sin teléfonos"));
    EXPECT_TRUE(b->aviso_telefonos->toolTip().endsWith(QStringLiteral("Detalle: ") + b->servidor_movil()->motivo_apagado()));
    EXPECT_TRUE(b->servidor_movil()->motivo_apagado().startsWith(QStringLiteral("No se pudo abrir el puerto %1: ").arg(puerto)));

    // Stopped for an import: no one answers; switched on again after a failed import, it serves.
    a->apagar_tazumi_movil();
    EXPECT_FALSE(a->servidor_movil()->encendido());
    // Asks over the network instead of reading the flag, since an import needs the server to have
    // really stopped.
    EXPECT_FALSE(quien_en(puerto));
    a->apagar_tazumi_movil();  // twice is harmless
    ASSERT_TRUE(a->encender_tazumi_movil());
    EXPECT_TRUE(quien_en(puerto));

    // Put away as on a user switch: the port, with its connections just served, is free at once.
    a->retirar();
    // The same window that was refused before now gets the port, which also shows that a failed
    // start can be tried again. Its notice disappears with it.
    EXPECT_TRUE(b->encender_tazumi_movil());
    EXPECT_TRUE(quien_en(puerto));
    EXPECT_FALSE(b->aviso_telefonos->isVisibleTo(b.get()));
    b->apagar_tazumi_movil();
}

TEST_F(Ventana, ElRecordatorioDeRespaldoExternoSaleUnaVezCadaTreintaDias) {
    std::unique_ptr<VentanaPrincipal> v(ventana_de(admin));
    {
        auto silencio = dialogos_qt::silenciar(true);
        v->avisar_del_respaldo_externo();
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0],
                  (dialogos_qt::Registro{QStringLiteral("info"), QStringLiteral("Recordatorio de respaldo"),
                                         respaldos::TEXTO_RESPALDO_EXTERNO}));
    }
    auto silencio = dialogos_qt::silenciar(true);
    // The first reminder left its date behind and the clock is frozen, so no days have passed and
    // the second call is silent.
    v->avisar_del_respaldo_externo();
    EXPECT_TRUE(silencio.registro().isEmpty());
}

// ---- shortcuts ----

class Atajos : public Ventana {
protected:
    // Presses `tecla` in the shown, active window.
    void pulsar(VentanaPrincipal* v, Qt::Key tecla) {
        QTest::keyClick(v, tecla);
        // The shortcut may act through queued events, so they are delivered before the test looks
        // at the result.
        QCoreApplication::processEvents();
    }
    // Shortcuts fire only in the active window, hence the wait. It uses EXPECT because ASSERT
    // cannot be used in a function that returns a value. The window is left for TearDown to
    // delete.
    VentanaPrincipal* mostrada(const Fila& empleado) {
        VentanaPrincipal* v = ventana_de(empleado);
        v->show();
        v->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(v));
        return v;
    }
};

TEST_F(Atajos, UnaPantallaPuedeTenerVariasTeclas) {
    db->set_config(atajos_qt::CLAVE, QStringLiteral("{\"F2\": \"tab:agenda\", \"F7\": \"tab:agenda\", \"F4\": \"clientes\"}"));
    VentanaPrincipal* v = mostrada(cajero);
    EXPECT_EQ(v->atajos.size(), 3);
    pulsar(v, Qt::Key_F2);
    EXPECT_EQ(v->pantalla_actual, QStringLiteral("agenda"));
    // Goes back to the cash register first, so that the second key has a visible effect of its
    // own.
    v->mostrar(QStringLiteral("ventas"));
    pulsar(v, Qt::Key_F7);
    EXPECT_EQ(v->pantalla_actual, QStringLiteral("agenda"));
    pulsar(v, Qt::Key_F4);  // stored without the "tab:" prefix
    EXPECT_EQ(v->pantalla_actual, QStringLiteral("clientes"));
}

TEST_F(Atajos, UnDestinoQueElEmpleadoNoVeSeIgnoraYElAjusteSeConserva) {
    const QString guardado = QStringLiteral("{\"F3\": \"tab:auditoria\", \"F5\": \"accion:algo\", \"F6\": \"tab:ventas\"}");
    db->set_config(atajos_qt::CLAVE, guardado);
    VentanaPrincipal* v = mostrada(cajero);
    // Of the three keys one survives: the audit screen is closed to a cashier and "accion:algo"
    // names no screen.
    ASSERT_EQ(v->atajos.size(), 1);
    EXPECT_EQ(v->atajos[0]->key(), QKeySequence(Qt::Key_F6));
    v->mostrar(QStringLiteral("clientes"));
    pulsar(v, Qt::Key_F3);
    EXPECT_EQ(v->pantalla_actual, QStringLiteral("clientes"));
    // The ignored keys stay in the setting, because it is shared: the administrator below gets two
    // shortcuts out of the same text.
    EXPECT_EQ(db->get_config(atajos_qt::CLAVE), guardado);
    VentanaPrincipal* va = ventana_de(admin);
    EXPECT_EQ(va->atajos.size(), 2);
}

TEST_F(Atajos, ReasignarUnaTeclaDejaSoloElDestinoNuevo) {
    db->set_config(atajos_qt::CLAVE, QStringLiteral("{\"F3\": \"tab:clientes\"}"));
    VentanaPrincipal* v = mostrada(cajero);
    db->set_config(atajos_qt::CLAVE, QStringLiteral("{\"F3\": \"tab:agenda\"}"));
    // Applying again replaces the old shortcuts. If the old F3 remained, two shortcuts would share
    // a key, and Qt treats that as ambiguous and activates neither normally.
    v->aplicar_atajos();
    ASSERT_EQ(v->atajos.size(), 1);
    pulsar(v, Qt::Key_F3);
    EXPECT_EQ(v->pantalla_actual, QStringLiteral("agenda"));
    // A setting that cannot be parsed counts as no shortcuts, so damaged text costs the user the
    // keys and not the window.
    db->set_config(atajos_qt::CLAVE, QStringLiteral("esto no es JSON"));
    v->aplicar_atajos();
    EXPECT_TRUE(v->atajos.isEmpty());
    v->mostrar(QStringLiteral("ventas"));
    pulsar(v, Qt::Key_F3);
    EXPECT_EQ(v->pantalla_actual, QStringLiteral("ventas"));
}

TEST_F(Atajos, ElDialogoLeeGuardaYQuitaTodos) {
    db->set_config(atajos_qt::CLAVE, QStringLiteral("{\"F1\": \"clientes\", \"F2\": \"tab:no_existe\", \"F9\": \"tab:agenda\"}"));
    std::unique_ptr<VentanaPrincipal> v(ventana_de(admin));
    QList<QPair<QString, QString>> destinos;
    // Destinations come from the pages the window really has, so the dialog offers only screens
    // this employee can open.
    for (int i = 0; i < v->paginas->count(); ++i) {
        const QString id = v->pagina_en(i)->property("id_pantalla").toString();
        destinos.append({QStringLiteral("tab:") + id, v->etiqueta_de(id)});
    }
    DialogoAtajos d(v.get(), *db, destinos);
    // One list for each key from F1 to F12, so index 0 is F1, index 8 is F9 and index 11 is F12.
    ASSERT_EQ(d.listas.size(), 12);
    EXPECT_EQ(d.listas[0]->currentText(), QStringLiteral("👥 Clientes"));
    // F2 points to a screen that does not exist, so it is shown as unassigned and disappears on
    // the next save.
    EXPECT_EQ(d.listas[1]->currentText(), QStringLiteral("(Sin asignar)"));
    EXPECT_EQ(d.listas[8]->currentText(), QStringLiteral("📅 Agenda"));
    // The administrator's 18 screens plus the "unassigned" entry.
    EXPECT_EQ(d.listas[0]->count(), 19);
    d.listas[11]->setCurrentIndex(d.listas[11]->findData(QStringLiteral("tab:ventas")));
    d.boton_guardar->click();
    EXPECT_TRUE(d.guardado());
    // Saving rewrites the setting: F1 gains the prefix it lacked, F2 is dropped, and the keys
    // follow their numbers, with F9 before F12 where alphabetical order would reverse them.
    EXPECT_EQ(db->get_config(atajos_qt::CLAVE),
              QStringLiteral("{\"F1\": \"tab:clientes\", \"F9\": \"tab:agenda\", \"F12\": \"tab:ventas\"}"));

    const QString antes = db->get_config(atajos_qt::CLAVE);
    DialogoAtajos otro(v.get(), *db, destinos);
    otro.boton_quitar->click();
    // The button that removes the shortcuts only changes the lists on screen, so cancelling would
    // still keep the stored ones.
    EXPECT_EQ(db->get_config(atajos_qt::CLAVE), antes);  // nothing stored before "Guardar"
    otro.boton_guardar->click();
    EXPECT_EQ(db->get_config(atajos_qt::CLAVE), QStringLiteral("{}"));
    v->aplicar_atajos();
    EXPECT_TRUE(v->atajos.isEmpty());

    DialogoAtajos cancelado(v.get(), *db, destinos);
    cancelado.listas[0]->setCurrentIndex(1);
    cancelado.boton_cancelar->click();
    EXPECT_FALSE(cancelado.guardado());
    EXPECT_EQ(db->get_config(atajos_qt::CLAVE), QStringLiteral("{}"));
}

TEST(Arranque, LosTextosPropiosDeQtSalenEnEspanol) {
    QTranslator* traductor = app_qt::traducir_textos_de_qt(*qApp);
    ASSERT_TRUE(traductor) << "qt6-translations-l10n is missing (scripts/setup installs it)";
    QLineEdit campo(QStringLiteral("texto"));
    // The caller owns this menu. It is built after the translator is installed, because its texts
    // are translated when it is created.
    std::unique_ptr<QMenu> menu(campo.createStandardContextMenu());
    QStringList textos;
    // An entry may read like "&Copiar", a tab and "Ctrl+C". The mnemonic mark and the part after
    // the tab are removed, which leaves "Copiar" to compare.
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) textos << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    // The translator belongs to the whole application, so it is taken out before it is deleted and
    // before other tests run with its texts.
    qApp->removeTranslator(traductor);
    delete traductor;
    for (const char* esperado : {"Deshacer", "Rehacer", "Cortar", "Copiar", "Pegar", "Seleccionar todo"})
        EXPECT_TRUE(textos.contains(QString::fromUtf8(esperado))) << esperado << " in " << textos.join(", ").toStdString();
}

}  // namespace
