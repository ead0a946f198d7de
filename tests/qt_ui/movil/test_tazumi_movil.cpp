// The phone pairing screen over the window's server double: its three states, the owner dialog,
// the code hidden on leaving, the log collection and unpairing.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/dobles_ventana.h"

#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/movil/tazumi_movil_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "qt_ui/principal/todas_las_pantallas_qt.h"
#include "services/servidor_movil.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QDir>

namespace {

// Whole status text with the server off. The busy port test expects this same text followed by a
// detail.
const QString APAGADO = QStringLiteral(
    "La computadora no está escuchando a los teléfonos. Lo normal es que se encienda sola al abrir el sistema; si no "
    "lo hizo, el puerto está ocupado —quizá el sistema está abierto dos veces—.");
const QString ESCUCHANDO = QStringLiteral(
    "Escuchando en 192.168.1.20:45460. Los teléfonos ya vinculados entregan lo que capturaron en cuanto están en este "
    "WiFi.");

// Counts the owner dialogs shown while it lives (the background silence closes them unanswered).
class ContadorDeDuenos : public QObject {
public:
    // Installed on the application, the filter sees the events of its widgets wherever they are
    // created, so a dialog opened deep inside the screen is counted without holding a pointer to
    // it.
    ContadorDeDuenos() { qApp->installEventFilter(this); }
    ~ContadorDeDuenos() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && qobject_cast<DialogoElegirDueno*>(o)) ++vistos;
        // False lets the event go on to the dialog, so counting changes nothing in how it behaves.
        return false;
    }
    int vistos = 0;
};

class TazumiMovil : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        // The pointer is shared by the server doubles. Clearing it keeps a server left on by an
        // earlier test from making the port look busy here.
        ServidorDePrueba::en_el_puerto = nullptr;
        // Ana is the administrator and Beto is not. The owner dialog lists them in this order, so
        // `vincular(0)` picks Ana and `vincular(1)` picks Beto.
        db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana López Ruiz"), true);
        db->crear_empleado(QStringLiteral("beto"), QStringLiteral("clave2"), QStringLiteral("Beto Ruiz"), false);
        // In force before the screen exists and until after it is gone, so a dialog opened on the
        // way does not leave the test waiting for a person.
        fondo = std::make_unique<dialogos_qt::Silencio>(true, false);
        pantalla = std::make_unique<TabTazumiMovil>(*db, &servidor);
        pantalla->resize(1100, 700);
        pantalla->show();
    }
    void TearDown() override {
        // The screen goes first, because it was built on the database and the server, and the base
        // class takes the database down last.
        pantalla.reset();
        fondo.reset();
        BdTemporal::TearDown();
    }
    // Presses the main button choosing the employee at `n` in the owner dialog.
    void vincular(int n) {
        // The owner dialog opens inside the click below, so the hook that answers it must already
        // be alive and must last until that click returns.
        AlMostrarse<DialogoElegirDueno> elegir([n](DialogoElegirDueno* d) { d->botones.at(n)->click(); });
        pantalla->boton_principal->click();
    }
    // One tick of the collection timer, without waiting for it.
    void vigilar() { ASSERT_TRUE(QMetaObject::invokeMethod(&pantalla->vigilancia, "timeout", Qt::DirectConnection)); }
    // `isHidden` looks at the label's own flag, so the answer does not depend on whether the
    // screen around it is being shown.
    bool codigo_visible() const { return !pantalla->qr->isHidden(); }

    // Declared before `pantalla`, so it is also destroyed after it: the screen keeps working with
    // a pointer to this server.
    ServidorDePrueba servidor{QStringLiteral("pantalla")};
    std::unique_ptr<dialogos_qt::Silencio> fondo;
    std::unique_ptr<TabTazumiMovil> pantalla;
};

TEST_F(TazumiMovil, TresEstadosApagadoEscuchandoYConCodigo) {
    struct Estado {
        QString estado, boton;
        bool codigo, desvincular;
    };
    // Compares the four things that tell the states apart; `caso` names the state in a failure
    // message, since the line number would be the same for all of them.
    const auto ver = [&](const Estado& e, const char* caso) {
        EXPECT_EQ(pantalla->estado->text(), e.estado) << caso;
        EXPECT_EQ(pantalla->boton_principal->text(), e.boton) << caso;
        EXPECT_EQ(codigo_visible(), e.codigo) << caso;
        EXPECT_EQ(pantalla->boton_desvincular->isEnabled(), e.desvincular) << caso;
    };
    ver({APAGADO, "Encender y mostrar el código…", false, false}, "apagado");
    vincular(0);  // switches the server on, then asks for the owner
    EXPECT_TRUE(servidor.encendido());
    ver({"Abre Tazumi en el teléfono de Ana López Ruiz y escanea este código, una sola vez. Después, cada vez que esté "
         "en el WiFi del consultorio, lo que capture entra aquí solo.",
         "Ocultar el código", true, true},
        "con código");
    EXPECT_EQ(pantalla->dueno()->texto(QStringLiteral("usuario")), "ana");
    // The main button does what the state calls for: with a code in view it hides it, and with
    // none it asks for an owner. Hiding the code leaves the server listening.
    pantalla->boton_principal->click();
    ver({ESCUCHANDO, "Vincular un teléfono…", false, true}, "escuchando");
    EXPECT_FALSE(pantalla->dueno());
    // Cancelling the owner's choice shows nothing and changes nothing.
    {
        AlMostrarse<DialogoElegirDueno> cancelar([](DialogoElegirDueno* d) { d->cancelar->click(); });
        pantalla->boton_principal->click();
    }
    ver({ESCUCHANDO, "Vincular un teléfono…", false, true}, "cancelado");
    // Leaving the screen with a code in view hides it and forgets the owner.
    vincular(1);
    ASSERT_TRUE(codigo_visible());
    pantalla->hide();
    pantalla->show();
    pantalla->refrescar();
    ver({ESCUCHANDO, "Vincular un teléfono…", false, true}, "vuelta a la pantalla");
    EXPECT_FALSE(pantalla->dueno());
}

TEST_F(TazumiMovil, ElCodigoEnPantallaSeLeeComoElTextoDeVinculacion) {
    vincular(1);
    const QString texto = pantalla->texto_del_codigo();
    // The expected text is built with the service's own function from the key stored in the
    // database, so the test checks which data the screen passes and not the format itself.
    EXPECT_EQ(texto, servidor_movil::texto_de_vinculacion(QStringLiteral("Mi Veterinaria"),
                                                          servidor_movil::clave_de_vinculacion(*db), std::nullopt,
                                                          45460, QStringLiteral("Beto Ruiz"), QStringLiteral("beto")));
    const QString png = carpeta.filePath(QStringLiteral("qr.png"));
    ASSERT_TRUE(pantalla->qr->pixmap().save(png));
    // The picture is read back by an external program, `zbarimg`, which has to be installed: if it
    // cannot start, the wait below returns false and the test fails.
    QProcess zbar;
    // `--raw` leaves out the symbol type before the data and `-q` the closing statistics, so only
    // the line break has to be trimmed before comparing.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), texto);
    // Six pixels per module and a quiet zone of two modules each side.
    const QImage imagen = tazumi_movil_qt::imagen_qr(texto);
    // A QR symbol has 21 modules a side in version 1 and 4 more in each later version. Take
    // version 5: 37 modules plus 4 of margin make 41 across, and 41 - 4 - 21 = 16, a multiple of
    // 4.
    EXPECT_EQ((imagen.width() / tazumi_movil_qt::ESCALA_QR - 4 - 21) % 4, 0);
    // With 6 pixels per module the margin covers pixels 0 to 11, so 11 is its last white pixel and
    // 12 the first one of the symbol. The literal 6 has to follow ESCALA_QR if that changes.
    EXPECT_EQ(imagen.pixelColor(2 * 6 - 1, 2 * 6 - 1), QColor(Qt::white));
    EXPECT_EQ(imagen.pixelColor(2 * 6, 2 * 6), QColor(Qt::black));  // the finder pattern's corner
}

TEST_F(TazumiMovil, ConElPuertoOcupadoAvisaYNoPreguntaDeQuien) {
    ServidorDePrueba otro(QStringLiteral("otra copia"));
    // The other copy takes the port first, which makes the screen's own server fail when the
    // button tries to switch it on.
    otro.encender();
    ContadorDeDuenos duenos;
    auto silencio = dialogos_qt::silenciar(true);
    pantalla->boton_principal->click();
    EXPECT_EQ(duenos.vistos, 0);
    // One message only: after a failed start the screen stops there and does not go on to the
    // owner dialog.
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0].titulo, "No se pudo encender");
    EXPECT_EQ(silencio.registro()[0].mensaje,
              "No se pudo abrir la conexión con los teléfonos. Lo más probable es que el sistema ya esté abierto en "
              "otra ventana.\n\nDetalle: No se pudo abrir el puerto 45460: Address already in use");
    // The status says why as well, until a switching on works.
    EXPECT_EQ(pantalla->estado->text(), APAGADO + "\n\nDetalle: No se pudo abrir el puerto 45460: Address already in use");
    EXPECT_FALSE(codigo_visible());
    otro.apagar();
    // The switching on that works is what clears the detail. Once the server is off again, the
    // status is back to the plain text.
    servidor.encender();
    servidor.apagar();
    pantalla->refrescar();
    EXPECT_EQ(pantalla->estado->text(), APAGADO);
}

TEST_F(TazumiMovil, ElDialogoOfreceCadaEmpleadoYCancelarNoEligeANadie) {
    const Filas empleados = db->listar_empleados_activos();
    DialogoElegirDueno d(empleados);
    EXPECT_EQ(d.windowTitle(), "¿De quién es este teléfono?");
    QStringList textos;
    for (QPushButton* b : d.botones) textos.append(b->text());
    // Only the administrator's button carries the suffix; Beto shows his name alone.
    EXPECT_EQ(textos, (QStringList{"Ana López Ruiz  ·  administrador", "Beto Ruiz"}));
    // A click settles the result without `exec`, so the dialog can be tested without being shown.
    d.botones.at(1)->click();
    // The choice is optional and is read through on the next line, so the test must stop here if
    // it is empty.
    ASSERT_TRUE(d.resultado());
    EXPECT_EQ(d.resultado()->texto(QStringLiteral("usuario")), "beto");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    DialogoElegirDueno otro(empleados);
    otro.cancelar->click();
    EXPECT_FALSE(otro.resultado());
    EXPECT_EQ(otro.result(), QDialog::Rejected);
}

TEST_F(TazumiMovil, LaBitacoraMuestraLaHistoriaYCadaLineaNuevaUnaSolaVez) {
    servidor.encender();
    servidor.anotar(QStringLiteral("uno"));
    servidor.anotar(QStringLiteral("dos"));
    pantalla->refrescar();
    EXPECT_EQ(pantalla->bitacora->toPlainText(), "uno\ndos");
    EXPECT_TRUE(pantalla->vigilancia.isActive());
    servidor.anotar(QStringLiteral("tres"));
    vigilar();
    // The second tick finds nothing new and must add nothing; a collection that read the whole
    // history each time would repeat "tres".
    vigilar();
    EXPECT_EQ(pantalla->bitacora->toPlainText(), "uno\ndos\ntres");
    // A refresh with lines already on view must not write them a second time either.
    pantalla->refrescar();
    EXPECT_EQ(pantalla->bitacora->toPlainText(), "uno\ndos\ntres");
    // The server found off stops the collection; leaving the screen stops it too.
    servidor.apagar();
    // It takes a tick to notice that the server is off, so the timer is checked after this call
    // and not right after `apagar`.
    vigilar();
    EXPECT_FALSE(pantalla->vigilancia.isActive());
    servidor.encender();
    pantalla->refrescar();
    // The server is on at this point, so leaving the screen is the only thing that can have
    // stopped the timer.
    pantalla->hide();
    EXPECT_FALSE(pantalla->vigilancia.isActive());
}

TEST_F(TazumiMovil, DesvincularEstrenaLaClaveOcultaElCodigoYLoAnota) {
    vincular(0);
    const QString antes = servidor_movil::clave_de_vinculacion(*db);
    {
        // Answering "No" must leave both the key and the code on view as they were.
        auto no = dialogos_qt::silenciar(false);
        pantalla->boton_desvincular->click();
        EXPECT_EQ(servidor_movil::clave_de_vinculacion(*db), antes);
        EXPECT_TRUE(codigo_visible());
    }
    auto si = dialogos_qt::silenciar(true);
    pantalla->boton_desvincular->click();
    // Two messages are recorded in order: the confirmation that was accepted and the notice that
    // the key is new.
    ASSERT_EQ(si.registro().size(), 2);
    EXPECT_EQ(si.registro()[0].titulo, "Desvincular todos los teléfonos");
    EXPECT_EQ(si.registro()[1], (dialogos_qt::Registro{"info", "Listo",
                                                      "Clave nueva. Vuelve a vincular cada teléfono con su código."}));
    EXPECT_FALSE(codigo_visible());
    EXPECT_FALSE(pantalla->dueno());
    EXPECT_EQ(pantalla->bitacora->toPlainText(), "Se desvincularon todos los teléfonos: clave nueva.");
    const QString despues = servidor_movil::clave_de_vinculacion(*db);
    EXPECT_NE(despues, antes);
    // The text can be asked for with the code hidden and no owner chosen. It has to carry the new
    // key and no trace of the old one, or a phone would be paired with a key that no longer
    // counts.
    EXPECT_TRUE(pantalla->texto_del_codigo().contains(despues));
    EXPECT_FALSE(pantalla->texto_del_codigo().contains(antes));
}

// Pictures in the real main window, both themes; written only when VET_CAPTURAS names a folder.
TEST_F(BdTemporal, CapturasDeTazumi) {
    const QString destino = qEnvironmentVariable("VET_CAPTURAS");
    // The skip comes before the theme, the registry and the hooks are touched, so an ordinary run
    // has nothing to put back.
    if (destino.isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    auto silencio = dialogos_qt::silenciar(true);
    // The screen registry and the window hooks are shared by the whole process. These copies are
    // put back at the end so that later tests find them as they were.
    const pantallas_qt::Registro registro_guardado = pantallas_qt::registro();
    const ventana_qt::Ganchos ganchos_guardados = ventana_qt::ganchos();
    // Emptied first so that registering every screen starts from nothing, whatever an earlier test
    // had registered.
    pantallas_qt::registro() = pantallas_qt::Registro();
    pantallas_qt::registrar_todo(pantallas_qt::registro());
    ServidorDePrueba::en_el_puerto = nullptr;
    // The window gets its phone server from this hook, so the pictures are taken over a double and
    // open no real port.
    ventana_qt::ganchos().crear_servidor = [](Database&) { return std::make_unique<ServidorDePrueba>(QStringLiteral("v")); };
    const Fila admin = *db->obtener_empleado(db->crear_empleado("ana", "clave1", "Ana López Ruiz", true));
    db->crear_empleado("mjose", "clave1", "María José Paz", false);
    const auto guardar = [&](QWidget* w, const QString& nombre) {
        w->show();
        // Runs the event loop for a moment so that layout and painting are done before the widget
        // is grabbed.
        QTest::qWait(80);
        ASSERT_TRUE(w->grab().save(QDir(destino).filePath(nombre + ".png")));
    };
    for (const bool oscuro : {false, true}) {
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        VentanaPrincipal v(*db, admin, oscuro);
        v.resize(1366, 768);
        v.mostrar(QStringLiteral("tazumi_movil"));
        guardar(&v, "tazumi_apagado" + tema);
        auto* p = qobject_cast<TabTazumiMovil*>(v.pantalla(QStringLiteral("tazumi_movil")));
        ASSERT_NE(p, nullptr);
        v.servidor_movil()->encender();
        v.servidor_movil()->anotar(QStringLiteral("Consultorio 1 registró a la mascota Firulais (cliente Juan Pérez)."));
        v.servidor_movil()->anotar(QStringLiteral("Consultorio 1 apartó una cita: Firulais, 05/03/2024 10:00."));
        p->refrescar();
        guardar(&v, "tazumi_escuchando" + tema);
        {
            // The picture of the dialog is taken while it is open, and the click on the first
            // employee then lets the outer click return with the code in view.
            AlMostrarse<DialogoElegirDueno> elegir([&](DialogoElegirDueno* d) {
                guardar(d, "tazumi_dueno" + tema);
                d->botones.at(0)->click();
            });
            p->boton_principal->click();
        }
        guardar(&v, "tazumi_codigo" + tema);
        p->boton_principal->click();
        // Switched off so that the window of the second theme also begins with the off state and a
        // free port.
        v.servidor_movil()->apagar();
    }
    ventana_qt::ganchos() = ganchos_guardados;
    pantallas_qt::registro() = registro_guardado;
}

}  // namespace
