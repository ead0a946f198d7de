/*
 * Runs the sign-in window and the two first-run dialogs against a temporary database, from typing
 * and clicking through to the rows and results they leave behind. The fixtures seed or fill data,
 * a dialog is driven through its public widgets, and the outcome is read from its result, its
 * error label or the silenced message log. Calls that block on a modal dialog need their
 * AlMostrarse watcher in place beforehand, because nothing after the call runs until that dialog
 * closes. The end-to-end case chains the pieces in start-up order: name and logo, administrator
 * with sample catalogue, then sign-in.
 */
#include "store/acceso_conexion.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/principal/estreno_qt.h"
#include "store/datos_ejemplo.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/principal/login_qt.h"
#include "qt_ui/kit/sistema_qt.h"

#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/ayuda_pruebas_qt.h"
#include "comun/bd_temporal.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using pruebas_qt::teclear;

namespace {

class Login : public BdTemporal {
protected:
    // The names are picked for the sorting check: compared by character code "Zoe" would come
    // before "ana", so only an order that ignores case lists ana first. The third employee is
    // switched off after being created, which keeps the list at two entries.
    void SetUp() override {
        BdTemporal::SetUp();
        db->crear_empleado("zoe", "clave1", "Zoe Ruiz Paz", false);
        db->crear_empleado("ana", "clave2", "ana López Díaz", true);
        const qint64 baja = db->crear_empleado("beto", "clave3", "Beto Gil Sol", false);
        db->editar_empleado(baja, "Beto Gil Sol", false, false);
    }
    // Selects by the item's data, the bare user name, not by the "Full Name (user)" text shown. An
    // unknown user gives index -1, which leaves the combo box with no selection.
    void elegir(VentanaLogin& v, const QString& usuario) { v.usuario->setCurrentIndex(v.usuario->findData(usuario)); }
};

}  // namespace

TEST_F(Login, ListaSoloActivosYEntra) {
    VentanaLogin v(*db, nullptr, false, carpeta.path());
    ASSERT_EQ(v.usuario->count(), 2);
    EXPECT_EQ(v.usuario->itemText(0), "ana López Díaz (ana)") << "by full name, ignoring case";
    EXPECT_EQ(v.usuario->itemText(1), "Zoe Ruiz Paz (zoe)");
    EXPECT_EQ(v.windowTitle(), "Iniciar sesión");
    EXPECT_EQ(v.styleSheet(), estilos_qt::hoja(false));
    // QIcon has no equality operator, so the cache keys are compared. They match only when both
    // icons share the same underlying data.
    EXPECT_EQ(v.windowIcon().cacheKey(), iconos_qt::icono_para_emoji("🐾").cacheKey());
    EXPECT_EQ(v.logo, nullptr) << "no logo, no frame";
    EXPECT_TRUE(v.entrar->isDefault());
    EXPECT_GE(v.entrar->minimumHeight(), 38);
    v.show();
    // QApplication::focusWidget() stays null until the window is active, so the focus check below
    // depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    EXPECT_EQ(QApplication::focusWidget(), v.password);

    elegir(v, "zoe");
    QTest::keyClicks(v.password, "mala");
    QTest::keyClick(v.password, Qt::Key_Return);
    EXPECT_TRUE(v.isVisible());
    EXPECT_EQ(v.error->text(), "Usuario o contraseña incorrectos.");
    EXPECT_TRUE(v.password->text().isEmpty());
    EXPECT_EQ(v.usuario->currentData().toString(), "zoe") << "the user stays chosen";
    EXPECT_EQ(QApplication::focusWidget(), v.password);

    // Types without clearing first, so it relies on the failed attempt having emptied the field;
    // otherwise the password sent would be "malaclave1".
    QTest::keyClicks(v.password, "clave1");
    QTest::keyClick(v.password, Qt::Key_Return);
    EXPECT_EQ(v.result(), QDialog::Accepted);
    ASSERT_TRUE(v.empleado());
    EXPECT_EQ(v.empleado()->texto("usuario"), "zoe");
    EXPECT_EQ(v.empleado()->texto("nombre_completo"), "Zoe Ruiz Paz");
    EXPECT_FALSE(v.empleado()->flag("es_admin"));
}

// The user list is read when the window is built, so an account switched off afterwards can still
// be chosen. Entry is decided again against the database at the moment of signing in.
TEST_F(Login, CuentaDadaDeBajaMientrasSeListaYCancelar) {
    VentanaLogin v(*db);
    elegir(v, "zoe");
    // Signing in directly is used here just to learn the id, and has to come before the account is
    // switched off, since afterwards there would be no row to read.
    const qint64 id = db->autenticar("zoe", "clave1")->entero("id");
    db->editar_empleado(id, "Zoe Ruiz Paz", false, false);
    v.password->setText("clave1");
    v._entrar();
    EXPECT_FALSE(v.empleado());
    EXPECT_EQ(v.error->text(), "Usuario o contraseña incorrectos.");
    v.show();
    QTest::mouseClick(v.cancelar, Qt::LeftButton);
    EXPECT_EQ(v.result(), QDialog::Rejected);
    EXPECT_FALSE(v.empleado());
}

// Built on BdTemporal and not on Login, so the one employee created here is the only one and
// switching it off leaves the list empty.
TEST_F(BdTemporal, LoginSinEmpleadosActivosYConLogo) {
    db->crear_empleado("u", "1234", "Un Solo Empleado", true);
    // The store keeps one active administrator; an older file may still have none.
    conexion_de(*db).ejecutar("UPDATE empleados SET activo = 0");
    // The UPDATE went straight through the connection and not through a store method, so its
    // transaction is ended by hand.
    conexion_de(*db).commit();
    // A 3:1 picture shows that the frame keeps its square 148 by 148 size whatever the shape of
    // the logo.
    QImage img(300, 100, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(carpeta.filePath("logo.png")));
    VentanaLogin v(*db, nullptr, true, carpeta.path());
    EXPECT_EQ(v.usuario->count(), 0);
    ASSERT_TRUE(v.logo);
    EXPECT_EQ(v.logo->size(), QSize(148, 148));
    EXPECT_TRUE(v.logo->styleSheet().contains("#4a4a4a")) << "framed for the dark theme";
    EXPECT_EQ(v.styleSheet(), estilos_qt::hoja(true));
    // The password is the right one for the stored row, so the message that follows shows that the
    // missing selection is what stops the attempt.
    v.password->setText("1234");
    v._entrar();
    EXPECT_EQ(v.error->text(), "Selecciona un usuario.");
    EXPECT_FALSE(v.empleado());
}

TEST(Bienvenida, NombreObligatorioYLogo) {
    DialogoBienvenida d;
    d.show();
    EXPECT_EQ(d.windowTitle(), "Bienvenido");
    EXPECT_GE(d.minimumWidth(), 620);
    EXPECT_FALSE(d.comenzar->isEnabled());
    EXPECT_FALSE(d.quitar->isEnabled());
    EXPECT_EQ(d.previa->text(), "Sin logo todavía");
    QTest::keyClicks(d.nombre, "   ");
    EXPECT_FALSE(d.comenzar->isEnabled()) << "spaces only";
    // Return in the name field reaches the dialog's check even while the start button is disabled,
    // and that is how the user gets to read why nothing happens.
    QTest::keyClick(d.nombre, Qt::Key_Return);
    EXPECT_EQ(d.error->text(), "Escribe el nombre de tu negocio para continuar.");
    EXPECT_TRUE(d.isVisible());

    QTemporaryDir dir;
    {
        // Inside these braces message boxes are recorded instead of shown. The log is read before
        // the scope ends, and a fatal size check guards the index into it.
        auto s = dialogos_qt::silenciar();
        QFile f(dir.filePath("roto.png"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte under a .png name is enough for the image reader to refuse it. The file is
        // closed before use so that the byte is really on disk.
        f.write("x");
        f.close();
        EXPECT_FALSE(d._poner_logo(f.fileName()));
        ASSERT_EQ(s.registro().size(), 1);
        EXPECT_EQ(s.registro()[0],
                  (dialogos_qt::Registro{"error", "No se pudo leer la imagen",
                                         "Ese archivo no se pudo abrir como imagen. Intenta con un PNG o un JPG."}));
        EXPECT_FALSE(d.logo_elegido());
    }
    QImage img(400, 200, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(dir.filePath("logo.png")));
    ASSERT_TRUE(d._poner_logo(dir.filePath("logo.png")));
    // The 400 by 200 picture is scaled to the preview height. The label shows either a picture or
    // a text, so the "no logo" text must be gone by now.
    EXPECT_EQ(d.previa->pixmap().height(), estreno_qt::ALTO_PREVIA_LOGO);
    EXPECT_TRUE(d.previa->text().isEmpty());
    EXPECT_TRUE(d.quitar->isEnabled());
    QTest::mouseClick(d.quitar, Qt::LeftButton);
    EXPECT_FALSE(d.logo_elegido());
    EXPECT_EQ(d.previa->text(), "Sin logo todavía");
    EXPECT_FALSE(d.quitar->isEnabled());

    // Removes the three spaces typed earlier, so the value read at the end comes from the next
    // typing alone.
    d.nombre->clear();
    teclear(d.nombre, "  Clínica Ñandú  ");
    EXPECT_TRUE(d.comenzar->isEnabled());
    EXPECT_TRUE(d.error->text().isEmpty());
    QTest::mouseClick(d.comenzar, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Two spaces were typed on each side of the name and none come back: the result is trimmed.
    EXPECT_EQ(d.resultado(), QString("Clínica Ñandú"));
}

TEST(Bienvenida, CerradaDespuesDeElegirImagen) {
    QTemporaryDir dir;
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(dir.filePath("x.png")));
    bool guardado = false;
    // The watcher must exist before pedir_nombre_y_logo is called, because that call blocks until
    // the dialog it opens is closed from in here.
    AlMostrarse<DialogoBienvenida> ver([&](DialogoBienvenida* d) {
        d->_poner_logo(dir.filePath("x.png"));
        QTest::keyClicks(d->nombre, "Algo");
        d->close();
    });
    // Closing the dialog discards both answers: the typed "Algo" gives way to the default name,
    // and the callback that would store the chosen picture is not run.
    const auto [nombre, logo] = estreno_qt::pedir_nombre_y_logo(nullptr, [&](const QString&) {
        guardado = true;
        return QString("logo.png");
    });
    EXPECT_EQ(nombre, "Mi Veterinaria");
    EXPECT_FALSE(logo);
    EXPECT_FALSE(guardado);
}

namespace {
class PrimerAdmin : public BdTemporal {
protected:
    void llenar(DialogoPrimerAdmin& d, const QString& nombre, const QString& usuario, const QString& p1,
                const QString& p2) {
        // Empties the four fields before typing, so that text left by a rejected case does not get
        // joined to the next one.
        for (QLineEdit* e : {d.nombre, d.usuario, d.password, d.confirmar}) e->clear();
        teclear(d.nombre, nombre);
        teclear(d.usuario, usuario);
        teclear(d.password, p1);
        teclear(d.confirmar, p2);
    }
};
}  // namespace

TEST_F(PrimerAdmin, RechazosEnOrdenYLaSalida) {
    DialogoPrimerAdmin d(*db);
    d.show();
    EXPECT_EQ(d.windowTitle(), "Bienvenido - Crear cuenta de administrador");
    EXPECT_EQ(d.password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.confirmar->echoMode(), QLineEdit::Password);
    // Answers No to questions until a nested scope replaces it, so the attempts to leave further
    // down are refused.
    auto s = dialogos_qt::silenciar(false);
    // Each row breaks a single rule and is valid otherwise, so the message can come only from that
    // rule. The trailing space in "1234 " counts as a difference, so passwords are compared as
    // typed.
    struct Caso {
        QString nombre, usuario, p1, p2, mensaje;
    } casos[] = {
        {"Ana López", "ana", "1234", "1234", "Escribe el nombre completo: nombre y los dos apellidos (mínimo 3 palabras)."},
        {"Ana López Díaz", "ana", "1234", "1234 ", "Las contraseñas no coinciden."},
        {"Ana López Díaz", "ana", "123", "123", "La contraseña debe tener al menos 4 caracteres."},
        {"Ana López Díaz", "   ", "1234", "1234", "El usuario es obligatorio."},
    };
    for (const auto& c : casos) {
        llenar(d, c.nombre, c.usuario, c.p1, c.p2);
        QTest::mouseClick(d.crear, Qt::LeftButton);
        ASSERT_FALSE(s.registro().isEmpty());
        // The log keeps growing over the loop, hence the look at its last entry.
        EXPECT_EQ(s.registro().last(), (dialogos_qt::Registro{"error", "Error", c.mensaje}));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.nombre->text(), c.nombre) << "what was typed stays";
    }
    EXPECT_FALSE(db->hay_empleados());

    // Escape and the title bar ask before leaving; No keeps the dialog.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    d.close();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(s.registro().last().titulo, "Salir");
    EXPECT_EQ(s.registro().last().mensaje,
              "Sin una cuenta de administrador no se puede usar el programa. ¿Salir del programa?");
    EXPECT_FALSE(d.salir());
    {
        // This inner scope answers Yes while it lives, so the same close() that was refused above
        // now goes through.
        auto si = dialogos_qt::silenciar(true);
        d.close();
    }
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.salir());
    EXPECT_FALSE(d.creado());
}

TEST_F(PrimerAdmin, LosCamposCabenUnNombreDeTresPalabras) {
    DialogoPrimerAdmin d(*db);
    d.show();
    // Lets the layout settle; widths read before that would not be the ones the user sees.
    QCoreApplication::processEvents();
    const QString largo = QStringLiteral("María Fernanda Hernández Castañeda");
    for (QLineEdit* campo : {d.nombre, d.usuario, d.password, d.confirmar})
        EXPECT_GE(campo->width(), campo->fontMetrics().horizontalAdvance(largo) + 20);
}

TEST_F(PrimerAdmin, UsuarioRepetidoNoSePuedeCrear) {
    // Takes the user name first. The form below passes the dialog's own checks, so the refusal
    // comes from the database's uniqueness rule and its text reaches the user after the prefix.
    db->crear_empleado("ana", "9999", "Otra Ana Más", false);
    DialogoPrimerAdmin d(*db);
    d.show();
    auto s = dialogos_qt::silenciar();
    llenar(d, "Ana López Díaz", "ana", "1234", "1234");
    QTest::keyClick(d.confirmar, Qt::Key_Return);
    ASSERT_EQ(s.registro().size(), 1);
    EXPECT_TRUE(s.registro()[0].mensaje.startsWith("No se pudo crear: "));
    EXPECT_TRUE(s.registro()[0].mensaje.contains("UNIQUE"));
    EXPECT_FALSE(d.creado());
}

// The whole first run on an empty file: name and logo, an administrator that cannot be skipped, the
// sample catalogue, and the new administrator listed at the sign-in.
TEST_F(BdTemporal, PrimerArranqueDeExtremoAExtremo) {
    ASSERT_TRUE(estreno_qt::hace_falta_estrenar(*db));
    QTemporaryDir origen;
    QImage img(500, 250, QImage::Format_RGB32);
    img.fill(QColor("#00897b"));
    // The format is given explicitly and the name has a space and capitals, while the stored copy
    // is expected back under the plain name "logo.png".
    ASSERT_TRUE(img.save(origen.filePath("Mi Logo.PNG"), "PNG"));

    const QString carpeta_logo = carpeta.path();
    // The lambda is called on the spot so that its watcher dies with it, before the next dialog
    // opens. The inner callback returns void, as ASSERT_TRUE requires.
    const auto [nombre, logo] = [&] {
        AlMostrarse<DialogoBienvenida> ver([&](DialogoBienvenida* d) {
            ASSERT_TRUE(d->_poner_logo(origen.filePath("Mi Logo.PNG")));
            teclear(d->nombre, "Veterinaria Ñandú");
            QTest::keyClick(d->nombre, Qt::Key_Return);
        });
        return estreno_qt::pedir_nombre_y_logo(
            nullptr, [&](const QString& ruta) { return sistema_qt::guardar_logo(ruta, carpeta_logo); });
    }();
    EXPECT_EQ(nombre, "Veterinaria Ñandú");
    ASSERT_EQ(logo, QString("logo.png"));
    // pedir_nombre_y_logo only returns the answers; storing them is left to the caller.
    db->set_config("nombre_farmacia", nombre);
    db->set_config("logo_path", *logo);

    // First try to leave (answer No), then create the account.
    AlMostrarse<DialogoPrimerAdmin> ver([&](DialogoPrimerAdmin* d) {
        CajaVista caja;
        {
            // A second watcher nested in the first: Escape opens the question and blocks inside
            // keyClick, so the answer must be prepared before the key is pressed.
            AlMostrarse<QMessageBox> no(responder(QMessageBox::No, &caja));
            QTest::keyClick(d, Qt::Key_Escape);
        }
        EXPECT_EQ(caja.titulo, "Salir");
        EXPECT_TRUE(d->isVisible());
        // The uneven inner spaces still count as three words and are stored as typed, as the
        // sign-in list shows later. The spaces around the user name are removed.
        teclear(d->nombre, "Ana  López   Díaz");
        teclear(d->usuario, " ana ");
        teclear(d->password, "secreta");
        teclear(d->confirmar, "secreta");
        QTest::keyClick(d->confirmar, Qt::Key_Return);
    });
    ASSERT_TRUE(estreno_qt::crear_primer_admin(*db));
    EXPECT_FALSE(estreno_qt::hace_falta_estrenar(*db));
    EXPECT_GT(conexion_de(*db).escalar("SELECT COUNT(*) FROM productos WHERE es_ejemplo = 1").toInt(), 0);
    EXPECT_GT(conexion_de(*db).escalar("SELECT COUNT(*) FROM clientes WHERE es_ejemplo = 1").toInt(), 0);
    EXPECT_EQ(conexion_de(*db).escalar("SELECT COUNT(*) FROM empleados").toInt(), 1) << "the sample has no employees";

    VentanaLogin v(*db, nullptr, false, carpeta.path());
    ASSERT_EQ(v.usuario->count(), 1);
    EXPECT_EQ(v.usuario->itemText(0), "Ana  López   Díaz (ana)");
    ASSERT_TRUE(v.logo) << "the stored logo shows at the sign-in";
    v.password->setText("secreta");
    // With one entry in the list the user is already selected, so the password is enough.
    v._entrar();
    ASSERT_TRUE(v.empleado());
    EXPECT_TRUE(v.empleado()->flag("es_admin"));
}

TEST_F(BdTemporal, SiElCatalogoDeEjemploNoCargaSeDiceYLaCuentaQueda) {
    // A product already holding the first sample code makes the whole load fail and roll back.
    db->agregar_producto(datos_ejemplo::PRODUCTOS_EJEMPLO.first().codigo, "Venda propia", {}, {}, 1, 2, 3, 1, {}, {}, {});
    AlMostrarse<DialogoPrimerAdmin> ver([&](DialogoPrimerAdmin* d) {
        teclear(d->nombre, "Ana López Díaz");
        teclear(d->usuario, "ana");
        teclear(d->password, "secreta");
        teclear(d->confirmar, "secreta");
        QTest::keyClick(d->confirmar, Qt::Key_Return);
    });
    CajaVista caja;
    // This box comes up after the account dialog has closed, yet within the same blocking call, so
    // both watchers are set before it.
    AlMostrarse<QMessageBox> error(responder(QMessageBox::Ok, &caja));
    // The result tells whether an administrator exists, so it stays true when only the sample
    // catalogue failed. The zero customers below show that nothing of the sample was kept.
    EXPECT_TRUE(estreno_qt::crear_primer_admin(*db));
    EXPECT_EQ(caja.titulo, "Catálogo de ejemplo");
    EXPECT_TRUE(caja.texto.startsWith("La cuenta se creó, pero el catálogo de ejemplo no se pudo cargar; el sistema abre "
                                      "sin él.\n\n"))
        << caja.texto.toStdString();
    EXPECT_FALSE(estreno_qt::hace_falta_estrenar(*db));
    EXPECT_EQ(conexion_de(*db).escalar("SELECT COUNT(*) FROM clientes").toInt(), 0);
}

TEST_F(BdTemporal, PrimerAdminAbandonado) {
    AlMostrarse<DialogoPrimerAdmin> ver([&](DialogoPrimerAdmin* d) {
        AlMostrarse<QMessageBox> si(responder(QMessageBox::Yes));
        d->close();
    });
    EXPECT_FALSE(estreno_qt::crear_primer_admin(*db));
    EXPECT_TRUE(estreno_qt::hace_falta_estrenar(*db));
    // The sample catalogue is loaded only after an account is created, so leaving the dialog
    // writes no products.
    EXPECT_EQ(conexion_de(*db).escalar("SELECT COUNT(*) FROM productos").toInt(), 0);
}
