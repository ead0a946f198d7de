// The menu bar, its after-save rules, and the business-data, cashier-permission and colour windows.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"

#include "plataforma/fuentes.h"
#include "qt_ui/ajustes/apariencia_qt.h"
#include "qt_ui/principal/atajos_qt.h"
#include "qt_ui/ajustes/configuracion_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/principal/todas_las_pantallas_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/rutas.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QCoreApplication>
#include <QImage>
#include <QTableView>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

using configuracion_qt::CAMPOS_NEGOCIO;

// "Menu/Submenu/Entry" captions of every action, separators as "-".
QStringList textos(const QMenu* menu, const QString& prefijo = {}) {
    QStringList t;
    // Recursive: a submenu adds no line of its own, only its caption to the prefix of its entries.
    // With prefix "BD/" the entry "Exportar BD…" gives "BD/Exportar BD…" and a separator gives
    // "BD/-", so the order and the grouping can be compared in one list.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) t << prefijo + "-";
        else if (a->menu()) t << textos(a->menu(), prefijo + a->text() + "/");
        else t << prefijo + a->text();
    }
    return t;
}

// Follows the captions down from the menu bar and returns the last action, or nullptr when a step
// is not found. Captions must match exactly, with the "&" of the mnemonic and the "…" at the end.
QAction* accion(QMenuBar* barra, const QStringList& camino) {
    QList<QAction*> acciones = barra->actions();
    QAction* hallada = nullptr;
    for (const QString& paso : camino) {
        // Cleared at each step, so a caption that is missing can't pass for found with the action
        // of the step before.
        hallada = nullptr;
        for (QAction* a : acciones)
            if (a->text() == paso) hallada = a;
        if (!hallada) return nullptr;
        if (hallada->menu()) acciones = hallada->menu()->actions();
    }
    return hallada;
}

// Gives each test a clean database, a base folder of its own, a screen registry with only the
// configuration and shortcut entries, and two employees: an administrator and a cashier. The
// registry is shared by the whole process, so the fixture saves it and puts it back.
class Configuracion : public BdTemporal {
protected:
    void SetUp() override {
        // Comes first, since everything after it uses the temporary folder or the database.
        BdTemporal::SetUp();
        rutas::fijar_base(carpeta.path());
        // registro() gives a reference to the shared object, so a copy has to be taken before the
        // next line empties it.
        guardado_ = pantallas_qt::registro();
        pantallas_qt::registro() = pantallas_qt::Registro();
        configuracion_qt::registrar(pantallas_qt::registro());
        atajos_qt::registrar(pantallas_qt::registro());  // the shortcuts window is the shell's
        // Keeps message boxes shut for the whole test. Tests that check a message open their own
        // guard on top and read that one's record.
        fondo_ = std::make_unique<dialogos_qt::Silencio>(true, false);
        admin = *db->obtener_empleado(db->crear_empleado("ana", "clave1", "Ana López Ruiz", true));
        cajero = *db->obtener_empleado(db->crear_empleado("beto", "clave1", "Beto Díaz Mora", false));
    }
    void TearDown() override {
        // Undone in reverse order of SetUp, with the base class last because it owns the database
        // and the folder.
        fondo_.reset();
        pantallas_qt::registro() = guardado_;
        rutas::soltar_base();
        BdTemporal::TearDown();
    }
    Fila admin, cajero;

private:
    pantallas_qt::Registro guardado_;
    std::unique_ptr<dialogos_qt::Silencio> fondo_;
};

// Compares whole lists instead of looking for single entries, so an entry that is added, renamed
// or moved shows up as a difference, and so does a configuration entry leaking into the cashier's
// bar.
TEST_F(Configuracion, UnCajeroSoloTieneVerYElAdministradorLosCuatroSubmenus) {
    VentanaPrincipal cajero_v(*db, cajero, false);
    QMenuBar* barra = cajero_v.findChild<QMenuBar*>();
    ASSERT_NE(barra, nullptr);
    // An ASSERT because the next lines index the list; with no menus at all they would read past
    // its end.
    ASSERT_EQ(barra->actions().size(), 1);
    EXPECT_EQ(barra->actions()[0]->text(), "&Ver");
    EXPECT_EQ(textos(barra->actions()[0]->menu()),
              (QStringList{"Nosotros", "Lineamientos", "Consejos", "Compatibilidad con el sistema", "Contacto", "-",
                           "Versión"}));

    VentanaPrincipal v(*db, admin, false);
    barra = v.findChild<QMenuBar*>();
    // The administrator's bar has two menus. The configuration one comes first, so index 0 is no
    // longer Ver as it was for the cashier.
    ASSERT_EQ(barra->actions().size(), 2);
    EXPECT_EQ(textos(barra->actions()[0]->menu()),
              (QStringList{"Mi Sistema/Información de la veterinaria…", "Mi Sistema/Cambiar logo…", "Mi Sistema/Correo…",
                           "Mi Sistema/Facturación (CFDI)…", "Mi Sistema/Terminal de cobro…",
                           "Mi Sistema/Cobros con terminal…", "Implementación/Ticket…", "Implementación/Impresoras…",
                           "Implementación/Atajos de teclado…", "Implementación/Permisos de Cajero…",
                           "Visualización/Tema oscuro", "Visualización/Color del sistema…",
                           "Visualización/Apariencia (tablas, letra, Caja)…", "BD/Exportar BD…", "BD/Importar BD…", "BD/-",
                           "BD/Eliminar BD-Ejemplo…", "BD/-", "BD/Depurar Sistema…",
                           "BD/Empezar de cero (borrar historial)…"}));
}

// Checks the link between the menu tick and the theme in both directions: triggering the entry
// changes the window and the stored setting, and changing the theme from code moves the tick.
TEST_F(Configuracion, TemaOscuroSigueAlTemaYUnaEntradaSinVentanaAvisa) {
    VentanaPrincipal v(*db, admin, true);
    QMenuBar* barra = v.findChild<QMenuBar*>();
    QAction* tema = accion(barra, {"&Configuración", "Visualización", "Tema oscuro"});
    ASSERT_NE(tema, nullptr);
    EXPECT_TRUE(tema->isChecked());
    // The window keeps a pointer to this very action, which is how a change made elsewhere can
    // reach the tick.
    EXPECT_EQ(v.accion_tema, tema);
    // The entry starts checked because the window was built dark, so triggering it unticks it and
    // asks for the light theme.
    tema->trigger();
    EXPECT_FALSE(v.oscuro);
    EXPECT_FALSE(estilos_qt::tema_oscuro_guardado(*db));
    v.cambiar_tema(true);
    EXPECT_TRUE(tema->isChecked());

    auto silencio = dialogos_qt::silenciar();
    // The fixture registers only the configuration and shortcut windows, so this entry has nothing
    // to open and must answer with the notice instead of doing nothing.
    accion(barra, {"&Ver", "Versión"})->trigger();
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0].titulo, "Aviso");
    EXPECT_EQ(silencio.registro()[0].mensaje, "Esta ventana todavía no está disponible en esta versión.");
}

TEST_F(Configuracion, GuardarLosDatosDelNegocioRenombraLaVentanaYCancelarNoToca) {
    VentanaPrincipal v(*db, admin, false);
    QMenuBar* barra = v.findChild<QMenuBar*>();
    QAction* info = accion(barra, {"&Configuración", "Mi Sistema", "Información de la veterinaria…"});
    {
        // The cancelled edit goes first, while the key has never been stored: the empty value read
        // afterwards then proves that typing alone writes nothing.
        AlMostrarse<DialogoInfoNegocio> cancelar([](DialogoInfoNegocio* d) {
            d->ui.campos[0]->setText("Otra");
            d->reject();
        });
        info->trigger();
    }
    EXPECT_EQ(db->get_config("nombre_farmacia"), "");
    {
        AlMostrarse<DialogoInfoNegocio> guardar([](DialogoInfoNegocio* d) {
            // The name is typed with spaces around it to show that it is stored trimmed, and the
            // trimmed form is also what the window title takes.
            d->ui.campos[0]->setText("  Clínica Patitas  ");
            d->ui.regimen->setCurrentIndex(d->ui.regimen->findData("626"));
            d->ui.guardar->click();
        });
        info->trigger();
    }
    EXPECT_EQ(db->get_config("nombre_farmacia"), "Clínica Patitas");
    EXPECT_EQ(db->get_config("regimen_fiscal_farmacia"), "626");
    // The title changes with no call from the test: it follows from the save made through the menu
    // entry.
    EXPECT_EQ(v.windowTitle(), "Kelmora - Clínica Patitas");
}

TEST_F(Configuracion, ElNombreEsObligatorioYUnRegimenAjenoAbreVacio) {
    // A code that is not in the list. The window must open on its empty first entry, not on some
    // real regime the clinic never chose.
    db->set_config("regimen_fiscal_farmacia", "999");
    DialogoInfoNegocio d(nullptr, *db);
    EXPECT_EQ(d.ui.regimen->currentIndex(), 0);
    // The empty entry plus 19 regimes, which is why the first real one is at index 1.
    EXPECT_EQ(d.ui.regimen->count(), 20);
    EXPECT_EQ(d.ui.regimen->itemText(1), "601 - General de Ley Personas Morales");
    EXPECT_EQ(d.ui.campos[5]->maxLength(), 10);
    EXPECT_EQ(d.ui.campos[7]->maxLength(), 5);
    // Spaces alone count as no name. The address is filled in as well, to show that a refused save
    // keeps what was typed on screen and stores none of it.
    d.ui.campos[0]->setText("   ");
    d.ui.campos[3]->setText("Av. Juárez 10");
    auto silencio = dialogos_qt::silenciar();
    d.ui.guardar->click();
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0].titulo, "Falta un dato");
    EXPECT_EQ(silencio.registro()[0].mensaje, "El nombre de la veterinaria es obligatorio.");
    EXPECT_FALSE(d.guardado());
    EXPECT_EQ(d.ui.campos[3]->text(), "Av. Juárez 10");
    EXPECT_EQ(db->get_config("direccion_farmacia"), "");
    d.ui.campos[0]->setText("Patitas");
    d.ui.guardar->click();
    EXPECT_TRUE(d.guardado());
    // The save writes the regime the window shows, so the unknown 999 is replaced by an empty
    // value.
    EXPECT_EQ(db->get_config("regimen_fiscal_farmacia"), "");
}

TEST_F(Configuracion, LosPermisosSeGuardanSoloDelEmpleadoElegido) {
    const qint64 ceci = db->crear_empleado("ceci", "clave1", "Cecilia Ruiz Gómez", false);
    // The third argument supplies the name of the user making the change.
    DialogoPermisosCajero d(nullptr, *db, [] { return QStringLiteral("ana"); });
    ASSERT_NE(d.ui.empleado, nullptr);
    EXPECT_EQ(d.ui.empleado->count(), 2);  // administrators are never offered
    EXPECT_EQ(d.ui.empleado->itemText(0), "Beto Díaz Mora");
    ASSERT_EQ(d.ui.permisos.size(), 8);
    EXPECT_EQ(d.ui.permisos[3]->text(), "Ver la pestaña Reportes / Balance");
    d.ui.permisos[3]->setChecked(true);  // beto's box, lost when the list switches
    // Switching employee loads the boxes again from that employee's stored permissions, so the
    // tick just put on the first one is dropped and not carried over to the second.
    d.ui.empleado->setCurrentIndex(1);
    EXPECT_FALSE(d.ui.permisos[3]->isChecked());
    d.ui.permisos[4]->setChecked(true);
    d.ui.guardar->click();
    EXPECT_TRUE(d.guardado());
    // Box 4 is stored as ver_controlados and box 3 as ver_reportes. One is true for the chosen
    // cashier and the other false for the first one, so the save touched a single employee and the
    // abandoned tick was never written.
    EXPECT_TRUE(db->get_permisos_empleado(ceci).value("ver_controlados"));
    EXPECT_FALSE(db->get_permisos_empleado(cajero.entero("id")).value("ver_reportes"));
    EXPECT_EQ(db->listar_auditoria()[0].texto("accion"), "EDITAR_PERMISOS");
}

TEST_F(Configuracion, SinCajerosSoloHayElAvisoYCerrar) {
    // Removes the only cashier, which leaves the administrator alone in the table, and
    // administrators are not offered.
    db->eliminar_empleado(cajero.entero("id"), QStringLiteral("ana"));
    DialogoPermisosCajero d(nullptr, *db);
    // With nobody to edit, the list is never created and its pointer stays null, so code that uses
    // this window has to check it first.
    EXPECT_EQ(d.ui.empleado, nullptr);
    EXPECT_TRUE(d.ui.permisos.isEmpty());
    // Every button of the window is collected, so the comparison also proves that there is no save
    // button.
    QStringList botones;
    for (QPushButton* b : d.findChildren<QPushButton*>()) botones << b->text();
    EXPECT_EQ(botones, QStringList{"Cerrar"});
}

TEST_F(Configuracion, ElColorSinElegirGuardaElDeFabricaYRepinta) {
    // The window opens on the colour in force, which is shared by the whole process, so it is set
    // here rather than relying on what an earlier test left.
    estilos_qt::aplicar_color(estilos_qt::PRIMARIO_DE_FABRICA);
    DialogoColorSistema d(nullptr, *db);
    EXPECT_EQ(d.ui.muestra->text(), "  #1565c0");
    // Saved without opening the colour picker: the colour shown is stored explicitly, even though
    // it is the factory one.
    d.ui.guardar->click();
    EXPECT_EQ(db->get_config("color_sistema"), "#1565c0");
    EXPECT_TRUE(d.guardado());
}

TEST_F(Configuracion, LosAtajosOfrecenLasPantallasDeEstaVentanaConLaCajaPrimero) {
    VentanaPrincipal v(*db, cajero, false);
    QStringList ofrecidos;
    AlMostrarse<DialogoAtajos> ver([&](DialogoAtajos* d) {
        QComboBox* f1 = d->listas.at(0);
        // The item data holds the action ids ("tab:" and the screen's id); the captions are for
        // the user. The lambda writes to a local list, since the window is closed before the
        // checks run.
        for (int i = 0; i < f1->count(); ++i) ofrecidos << f1->itemData(i).toString();
        d->reject();
    });
    v.abrir_desde_menu("atajos");
    // Fails here if the callback never ran; without this, first() below would be called on an
    // empty list.
    ASSERT_FALSE(ofrecidos.isEmpty());
    // Entries with empty data point to no screen, so they are dropped before looking at which one
    // comes first.
    ofrecidos.removeAll(QString());
    QStringList esperados;
    for (const QString& id : v.ids_de_pantallas()) esperados << "tab:" + id;
    EXPECT_EQ(ofrecidos.first(), "tab:ventas");
    // Each screen of the window must be offered, but the list may hold other things too, so this
    // checks containment and not equality.
    for (const QString& e : esperados) EXPECT_TRUE(ofrecidos.contains(e)) << e.toStdString();
    EXPECT_FALSE(ofrecidos.contains("tab:empleados"));  // a cashier's window holds no such screen
}

// What the user sees after "Guardar" in the appearance window, on the real screens: the one shown at
// the time and one shown afterwards draw the chosen header colour, zebra and font.
TEST_F(Configuracion, GuardarLaAparienciaSeVeEnLaPantallaMostradaYEnLasQueSeMuestranDespues) {
    // The fixture's short registry is emptied before the full one is loaded, so its entries aren't
    // registered twice. TearDown puts back the copy saved in SetUp, so this needs no undoing here.
    pantallas_qt::registro() = pantallas_qt::Registro();
    pantallas_qt::registrar_todo(pantallas_qt::registro());
    for (int i = 0; i < 3; ++i)
        db->agregar_cliente(QStringLiteral("Cliente %1").arg(i), QStringLiteral("55123456%1").arg(i, 2, 10, QLatin1Char('0')), {}, {});
    VentanaPrincipal v(*db, admin, false);
    v.resize(1366, 768);
    v.show();
    v.mostrar(QStringLiteral("productos"));
    // Lets the window lay itself out and paint the products screen before the appearance changes,
    // so the later checks are about a repaint.
    QCoreApplication::processEvents();
    {
        AlMostrarse<DialogoApariencia> elegir([](DialogoApariencia* d) {
            d->ui.encabezado->setCurrentIndex(d->ui.encabezado->findData("verde"));
            d->ui.zebra->setCurrentIndex(d->ui.zebra->findData("amarillo"));
            d->ui.fuente->setCurrentIndex(d->ui.fuente->findData("georgia"));
            d->ui.guardar->click();
        });
        accion(v.findChild<QMenuBar*>(), {"&Configuración", "Visualización", "Apariencia (tablas, letra, Caja)…"})->trigger();
    }
    // The family the sheet names for Georgia on this system, which is not the factory one's.
    const QString familia = fuentes::familias_con_emoji(estilos_qt::FAMILIA).value(0);
    EXPECT_EQ(estilos_qt::FAMILIA, "Georgia");
    // A precondition: if Georgia and the factory font resolved to the same family on this system,
    // the font checks below would pass without proving anything.
    ASSERT_NE(familia, fuentes::familias_con_emoji(estilos_qt::FAMILIA_DE_FABRICA).value(0));
    // Run for both screens. The body rows and fonts are checked through the table's palette and
    // font, the header through its drawn pixels. An ASSERT that fails here leaves only the lambda,
    // so the other screen is still looked at.
    auto mirar = [&](const QString& id) {
        SCOPED_TRACE(id.toStdString());
        QCoreApplication::processEvents();
        auto* tabla = v.pantalla(id)->findChild<QTableView*>();
        ASSERT_NE(tabla, nullptr);
        ASSERT_TRUE(tabla->isVisible());
        EXPECT_EQ(tabla->palette().color(QPalette::AlternateBase), QColor("#fff8e1"));
        EXPECT_EQ(tabla->font().families().value(0), familia);
        QHeaderView* cabecera = tabla->horizontalHeader();
        const QImage dibujo = cabecera->grab().toImage();
        // Three pixels in from the left and at half height, where the header's fill is expected
        // rather than its text. Reading the picture checks the colour really painted, not just the
        // one that was asked for.
        EXPECT_EQ(dibujo.pixelColor(3, cabecera->height() / 2), QColor("#2e7d32"));
        auto* etiqueta = v.pantalla(id)->findChild<QLabel*>("etiqueta");
        ASSERT_NE(etiqueta, nullptr);
        EXPECT_EQ(etiqueta->font().families().value(0), familia);
    };
    mirar(QStringLiteral("productos"));
    v.mostrar(QStringLiteral("clientes"));
    mirar(QStringLiteral("clientes"));
    estilos_qt::aplicar_apariencia();  // back to the factory look for the other tests
}

TEST_F(Configuracion, LaAparienciaAbreEnLoGuardadoYSoloGuardaAlGuardar) {
    db->set_config("fuente_sistema", "comic_sans");  // not an option: opens on the first one
    db->set_config("estilo_zebra_tabla", "verde");
    db->set_config("color_ventas_fondo", "#ff0000");
    {
        // The block closes this first window before the checks that follow, and before a second
        // one is opened on the same settings.
        DialogoApariencia d(nullptr, *db);
        EXPECT_EQ(d.ui.fuente->currentText(), "Segoe UI (predeterminada)");
        EXPECT_EQ(d.ui.zebra->currentData().toString(), "verde");
        EXPECT_EQ(d.ui.encabezado->currentData().toString(), "gris");  // absent: the factory key
        EXPECT_EQ(d.ui.muestra->text(), "  #ff0000");
        d.ui.restaurar->click();
        // elecciones() gives what a save would write, by configuration key. After restoring, all
        // four are back at the factory values, including the zebra and the colour that were stored
        // with others.
        EXPECT_EQ(d.elecciones(), (QMap<QString, QString>{{"color_encabezado_tabla", "gris"},
                                                          {"estilo_zebra_tabla", "gris"},
                                                          {"fuente_sistema", "segoe"},
                                                          {"color_ventas_fondo", "#ffb74d"}}));
        d.reject();
    }
    EXPECT_EQ(db->get_config("estilo_zebra_tabla"), "verde");  // restored then cancelled: nothing stored
    EXPECT_EQ(db->get_config("color_ventas_fondo"), "#ff0000");

    DialogoApariencia d(nullptr, *db);
    d.ui.zebra->setCurrentIndex(d.ui.zebra->findData("plano"));
    d.ui.guardar->click();
    EXPECT_TRUE(d.guardado());
    EXPECT_EQ(db->get_config("estilo_zebra_tabla"), "plano");
    // Only the zebra was changed, yet a save writes every choice: the unknown font from the start
    // is replaced by segoe, the option the window had fallen back to.
    EXPECT_EQ(db->get_config("fuente_sistema"), "segoe");
    // Shows that the save also applied the new look at once, not only stored it.
    EXPECT_EQ(estilos_qt::ZEBRA, "#ffffff");
    estilos_qt::aplicar_apariencia();  // back to the factory look for the other tests
}

}  // namespace
