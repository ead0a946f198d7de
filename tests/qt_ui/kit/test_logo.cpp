/*
 * Checks how the business logo is stored, found, scaled, framed and changed, and how the plain
 * text dialog is put together. The tests write source images in one temporary folder, and
 * guardar_logo stores them in another under the name logo plus the extension. The logo_path
 * setting in the database then says which stored file to use, with a search of the folder when
 * that file is gone. The tests of cambiar_logo run the whole path, with handlers for its dialogs
 * set up before the call.
 */
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/sistema_qt.h"
#include "store/errores.h"

#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>

namespace {

// Keeps the source files in `origen`, apart from `carpeta`, where the logo is stored, so that a
// listing of the latter shows just what storing did.
class Logo : public BdTemporal {
protected:
    // The format is given apart from the name, so a test can write good PNG data under any
    // extension or none; save() would otherwise have to guess it from the suffix.
    QString imagen(const QString& nombre, int w = 40, int h = 20, const char* formato = "PNG") {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        const QString ruta = origen.filePath(nombre);
        EXPECT_TRUE(img.save(ruta, formato)) << nombre.toStdString();
        return ruta;
    }
    // Makes a file that can't be read as an image. The QFile closes when the function returns, so
    // the content is written out before the caller uses the path.
    QString texto(const QString& nombre, const QByteArray& contenido = "no soy una imagen") {
        QFile f(origen.filePath(nombre));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contenido);
        return f.fileName();
    }
    QStringList en_carpeta() { return QDir(carpeta.path()).entryList({"logo*"}, QDir::Files, QDir::Name); }
    QTemporaryDir origen;
};

}  // namespace

TEST_F(Logo, GuardarReemplazaLasOtrasExtensionesYNoTocaElIcono) {
    QFile::copy(imagen("viejo.jpg", 10, 10, "JPG"), carpeta.filePath("logo.jpg"));
    QFile::copy(imagen("icono.png"), carpeta.filePath("logo.ico"));
    // The extension is stored in lower case. The old logo.jpg has to go, or a later search of the
    // folder could find it; logo.ico is the icon and stays.
    const QString nombre = sistema_qt::guardar_logo(imagen("MiLogo.PNG"), carpeta.path());
    EXPECT_EQ(nombre, "logo.png");
    EXPECT_EQ(en_carpeta(), (QStringList{"logo.ico", "logo.png"}));
    // Storing the stored file again is no error.
    EXPECT_EQ(sistema_qt::guardar_logo(carpeta.filePath("logo.png"), carpeta.path()), "logo.png");
    // Here source and target were the same file, so removing the target before copying would have
    // lost the logo; it must still load.
    EXPECT_FALSE(QImage(carpeta.filePath("logo.png")).isNull());
}

TEST_F(Logo, SoloImagenesLegiblesConExtensionAceptada) {
    // PNG data under a .gif name is accepted: the extension gives the stored name, and the content
    // just has to be a readable image.
    const QString bueno = sistema_qt::guardar_logo(imagen("bueno.gif", 40, 20, "PNG"), carpeta.path());
    ASSERT_EQ(bueno, "logo.gif");
    // Two files fail by their content, and three hold good images whose extension is not accepted
    // or is absent.
    const QString casos[] = {texto("notas.png"), texto("sin_extension", QByteArray()), imagen("programa.ico"),
                             imagen("foto.tiff"), imagen("sin_ext")};
    for (const QString& ruta : casos) {
        EXPECT_THROW(sistema_qt::guardar_logo(ruta, carpeta.path()), ErrorValidacion) << ruta.toStdString();
        EXPECT_EQ(en_carpeta(), QStringList{"logo.gif"}) << "the current logo stays";
    }
}

TEST_F(Logo, BuscarAjustarYEnmarcar) {
    EXPECT_FALSE(sistema_qt::ruta_del_logo(*db, carpeta.path()));
    EXPECT_EQ(sistema_qt::etiqueta_de_logo(*db, sistema_qt::LADO_LOGO, carpeta.path()), nullptr);
    // logo.webp.png is a decoy: it starts and ends like a logo, but its name is not logo plus a
    // single extension.
    QFile::copy(imagen("a.png", 40, 20), carpeta.filePath("logo.webp.png"));
    QFile::copy(imagen("b.png", 40, 20), carpeta.filePath("logo.bmp"));
    QFile::copy(imagen("c.png", 600, 300), carpeta.filePath("logo.jpeg"));
    // The setting names a file that doesn't exist, so the folder is searched, and there .jpeg wins
    // over .bmp.
    db->set_config("logo_path", "logo_que_ya_no_esta.png");
    EXPECT_EQ(sistema_qt::ruta_del_logo(*db, carpeta.path()), carpeta.filePath("logo.jpeg")) << "fallback order";
    db->set_config("logo_path", "logo.bmp");
    EXPECT_EQ(sistema_qt::ruta_del_logo(*db, carpeta.path()), carpeta.filePath("logo.bmp"));
    db->set_config("logo_path", "../" + QDir(carpeta.path()).dirName() + "/logo.bmp");
    EXPECT_EQ(sistema_qt::ruta_del_logo(*db, carpeta.path()), carpeta.filePath("logo.bmp")) << "only the file name counts";

    // A 40x20 image would need a factor of 3.3 to fill 132, but enlarging stops at 2, giving
    // 80x40. The 600x300 one is reduced by 0.22 to 132x66.
    EXPECT_EQ(sistema_qt::logo_del_negocio(*db, 132, carpeta.path())->size(), QSize(80, 40)) << "at most twice its size";
    db->set_config("logo_path", "logo.jpeg");
    EXPECT_EQ(sistema_qt::logo_del_negocio(*db, 132, carpeta.path())->size(), QSize(132, 66));
    // The label is made without a parent, so the test has to own it. It is square although the
    // logo is twice as wide as it is high.
    std::unique_ptr<QLabel> grande(sistema_qt::etiqueta_de_logo(*db, sistema_qt::LADO_LOGO, carpeta.path()));
    ASSERT_TRUE(grande);
    EXPECT_EQ(grande->size(), QSize(148, 148));
    EXPECT_TRUE(grande->styleSheet().contains("#d8dce3"));
    // The last argument asks for the dark variant, seen in the other frame colour.
    std::unique_ptr<QLabel> chico(sistema_qt::etiqueta_de_logo(*db, sistema_qt::LADO_LOGO_CHICO, carpeta.path(), true));
    EXPECT_EQ(chico->size(), QSize(100, 100));
    EXPECT_TRUE(chico->styleSheet().contains("#4a4a4a"));

    // The setting still names logo.jpeg, which now exists but can't be decoded. The result is
    // empty, with no fallback to the good logo.bmp beside it.
    QFile::remove(carpeta.filePath("logo.jpeg"));
    QFile dañado(carpeta.filePath("logo.jpeg"));
    ASSERT_TRUE(dañado.open(QIODevice::WriteOnly));
    dañado.write("basura");
    dañado.close();
    EXPECT_FALSE(sistema_qt::logo_del_negocio(*db, 132, carpeta.path())) << "a damaged logo is no logo";
}

TEST_F(Logo, CambiarLogoCancelado) {
    // The object must stay in scope during the call, as it answers the file picker in place of a
    // person. A cancelled choice leaves the setting unwritten.
    auto s = dialogos_qt::silenciar();
    EXPECT_FALSE(sistema_qt::cambiar_logo(nullptr, *db, carpeta.path())) << "the picker gave no choice";
    EXPECT_EQ(db->get_config("logo_path"), "");
}

TEST(DialogoTexto, Armado) {
    QWidget padre;
    padre.setStyleSheet("QWidget { color: red; }");
    DialogoTexto d(&padre, "Licencia", "📄", "Texto <b>plano</b>");
    EXPECT_EQ(d.windowTitle(), "Licencia");
    EXPECT_GE(d.minimumWidth(), 620);
    EXPECT_GE(d.minimumHeight(), 460);
    EXPECT_EQ(d.styleSheet(), padre.styleSheet());
    EXPECT_EQ(d.findChild<QLabel*>("encabezado")->text(), "📄  Licencia");
    auto* caja = d.findChild<QPlainTextEdit*>();
    ASSERT_TRUE(caja);
    EXPECT_TRUE(caja->isReadOnly());
    // The tags come back as typed, which shows the text was not read as HTML; otherwise this would
    // give "Texto plano".
    EXPECT_EQ(caja->toPlainText(), "Texto <b>plano</b>");
}

#include <QFileDialog>

namespace {
// Picks `ruta` in the file dialog.
std::function<void(QFileDialog*)> elegir(const QString& ruta) {
    // The path is captured by value because the handler runs after elegir has returned.
    return [ruta](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Elegir logo de la veterinaria");
        d->selectFile(ruta);
        // accept() is protected in QFileDialog, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(d, "accept");
    };
}
}  // namespace

TEST_F(Logo, CambiarLogoEligeGuardaYAvisa) {
    CajaVista caja;
    {
        // Both handlers must exist before cambiar_logo opens its dialogs. Leaving the block
        // destroys them, and a handler whose dialog never appeared reports a failure then.
        AlMostrarse<QFileDialog> archivo(elegir(imagen("nuevo.png")));
        AlMostrarse<QMessageBox> aviso(responder(QMessageBox::Ok, &caja));
        EXPECT_TRUE(sistema_qt::cambiar_logo(nullptr, *db, carpeta.path()));
    }
    EXPECT_EQ(caja.titulo, "Logo cambiado");
    EXPECT_EQ(db->get_config("logo_path"), "logo.png");

    {
        // The extension is accepted but the content is text, so the error comes from guardar_logo
        // after the choice; the setting and the stored file keep their earlier state.
        AlMostrarse<QFileDialog> archivo(elegir(texto("falso.jpg")));
        AlMostrarse<QMessageBox> aviso(responder(QMessageBox::Ok, &caja));
        EXPECT_FALSE(sistema_qt::cambiar_logo(nullptr, *db, carpeta.path()));
    }
    EXPECT_EQ(caja.titulo, "Error");
    EXPECT_TRUE(caja.texto.contains("no se puede usar como logo"));
    EXPECT_EQ(db->get_config("logo_path"), "logo.png");
    EXPECT_EQ(en_carpeta(), QStringList{"logo.png"});
}
