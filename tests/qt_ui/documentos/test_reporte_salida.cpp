// The report output window: printing by the registered printers, the PDF read back with poppler's
// tools, mailing through a real local SMTP server, the messenger's address.
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "plataforma/proteccion_datos.h"

#include "documents/paginado.h"
#include "documents/reporte.h"
#include "documents/servidor_smtp.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "store/rutas.h"
#include "store/seguridad.h"

#include "qt_ui/ayuda_dialogos.h"
#include "comun/bd_temporal.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace reporte_salida_qt;

namespace {

// Waits for queued answers from worker threads; the bound only keeps a broken test from hanging.
#define ESPERAR_QUE(condicion) QTRY_VERIFY_WITH_TIMEOUT(condicion, 60000)

// A white picture with a coloured pixel every seventh column. The colour depends on both
// coordinates, so a shifted, scaled or recompressed copy does not match: pixel (7, 10), for
// example, is rgb(21, 50, 17).
QImage imagen_de_prueba(int ancho = 300, int alto = 200) {
    QImage img(ancho, alto, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < alto; ++y)
        for (int x = 0; x < ancho; x += 7) img.setPixel(x, y, qRgb((x * 3) % 256, (y * 5) % 256, (x + y) % 256));
    return img;
}

// Waits for the tool to end, two minutes at most, and returns what it wrote to standard output.
// Callers that want the files a tool creates ignore the result. A tool that cannot start gives an
// empty string.
QString correr(const QString& programa, const QStringList& args) {
    QProcess p;
    p.start(programa, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The module reaches the printer, the save dialog and the browser through three replaceable
// functions. The fixture swaps them for lambdas that record each call and answer with its own
// fields, so a test sets the answer first, presses a button and then reads the lists. The files go
// under a temporary base folder.
class Salida : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        ASSERT_TRUE(base.isValid());
        // The reports folder is derived from this base, so exported files land in the temporary
        // directory.
        rutas::fijar_base(base.path());
        reloj::fijar(QDateTime(QDate(2026, 8, 30), QTime(12, 34, 10)));
        // These functions are shared by the whole process, so the previous ones are kept and put
        // back in TearDown.
        imprimir_previo = imprimir();
        elegir_previo = elegir_ruta_pdf();
        abrir_previo = abrir_direccion();
        // The answer is read from the fields at the moment of the call, so a test can change it
        // after SetUp.
        imprimir() = [this](const QImage& img, const QString& nombre) {
            impresiones << nombre;
            tamanos << img.size();
            return impresora::ResultadoImpresion{respuesta_impresora, mensaje_impresora};
        };
        elegir_ruta_pdf() = [this](QWidget*, const QString& titulo, const QString& sugerido, const QString& filtro) {
            pedidos << QStringList{titulo, sugerido, filtro};
            return ruta_elegida;
        };
        abrir_direccion() = [this](const QUrl& url) {
            abiertas << url;
            return abre_navegador;
        };
    }
    void TearDown() override {
        // The lambdas capture the fixture, so they must be gone before it is destroyed; a later
        // call would use a dead object.
        imprimir() = imprimir_previo;
        elegir_ruta_pdf() = elegir_previo;
        abrir_direccion() = abrir_previo;
        rutas::soltar_base();
        BdTemporal::TearDown();
    }

    QTemporaryDir base;
    Imprimir imprimir_previo;
    ElegirRuta elegir_previo;
    AbrirDireccion abrir_previo;
    QStringList impresiones;
    QList<QSize> tamanos;
    bool respuesta_impresora = true;
    QString mensaje_impresora = QStringLiteral("Ticket enviado a la impresora.");
    QList<QStringList> pedidos;
    // No value stands for a cancelled save dialog, which is what a test gets until it assigns a
    // path.
    std::optional<QString> ruta_elegida;
    QList<QUrl> abiertas;
    bool abre_navegador = true;
};

}  // namespace

TEST_F(Salida, SelloNombreYLogo) {
    // The stamp goes down to the minute: 12:34:10 gives 1234.
    EXPECT_EQ(sello_de_tiempo(), "20260830_1234");
    EXPECT_EQ(nombre_negocio(*db), "Mi Veterinaria");
    db->set_config("nombre_farmacia", "Veterinaria Luna");
    EXPECT_EQ(nombre_negocio(*db), "Veterinaria Luna");
    EXPECT_FALSE(logo_del_reporte(*db));
}

TEST_F(Salida, TamanoInicialYBotones) {
    // An image 850 wide gives a window of 910, 60 more than the image, while one of 1400 stops at
    // 1300.
    EXPECT_EQ(DialogoReporte(nullptr, *db, imagen_de_prueba(1400, 300), "a.pdf").width(), 1300);
    DialogoReporte angosto(nullptr, *db, imagen_de_prueba(850, 300), "a.pdf");
    EXPECT_EQ(angosto.size(), QSize(910, 700));
    EXPECT_EQ(angosto.windowTitle(), "Vista previa del reporte");
    QStringList textos;
    // The children come in the order they were created, so the list checks the order of the
    // buttons as well as their texts.
    for (auto* b : angosto.findChildren<QPushButton*>()) textos << b->text();
    EXPECT_EQ(textos, (QStringList{"🖨 Imprimir", "Exportar PDF", "✉ Enviar por correo", "💬 WhatsApp", "Cerrar"}));

    // With the last argument false, the window offers no way to print or send and keeps just the
    // button that closes it.
    DialogoReporte sin_acciones(nullptr, *db, imagen_de_prueba(), "nosotros.pdf", false);
    ASSERT_EQ(sin_acciones.findChildren<QPushButton*>().size(), 1);
    EXPECT_EQ(sin_acciones.findChildren<QPushButton*>()[0]->text(), "Cerrar");
    // At 1366 x 768 the window fits the screen once shown.
    angosto.show();
    EXPECT_LE(angosto.frameGeometry().height(), angosto.screen()->availableGeometry().height());
}

// Each case registers its own printers and says how to answer the question, what to do in the
// chooser and which system names must reach the print function. With no printer it asks about the
// system's default, with one it prints there without a chooser, and with several the user picks.
TEST_F(Salida, ImprimeSegunLasImpresorasRegistradas) {
    struct Caso {
        const char* nombre;
        QList<std::tuple<QString, QString, bool>> impresoras;  // alias, system name, default
        bool responder_si;
        std::function<void(DialogoElegirImpresora*)> en_el_selector;  // null: no chooser expected
        // An empty list means that nothing may be printed.
        QStringList impreso;
    };
    const Caso casos[] = {
        {"ninguna, no", {}, false, nullptr, {}},
        {"ninguna, sí: la predeterminada del sistema", {}, true, nullptr, {""}},
        {"una sin marcar", {{"Caja", "EPSON_TM", false}}, true, nullptr, {"EPSON_TM"}},
        {"tres, cancelar",
         {{"Bodega", "HP_2", false}, {"Archivo", "PDF_1", false}, {"Caja", "EPSON_TM", false}},
         true,
         [](DialogoElegirImpresora* d) {
             EXPECT_EQ(d->lista->currentText(), "Archivo (PDF_1)");  // first in alias order
             EXPECT_EQ(d->lista->count(), 3);
             d->boton_cancelar->click();
         },
         {}},
        {"tres, la marcada",
         {{"Bodega", "HP_2", true}, {"Archivo", "PDF_1", false}, {"Caja", "EPSON_TM", false}},
         true,
         [](DialogoElegirImpresora* d) {
             // The marked printer is preselected even though it comes second in the list. The
             // order is Archivo, Bodega, Caja, so index 2 is Caja and EPSON_TM is what must be
             // printed to. Each entry shows the alias and carries the system name as its data.
             EXPECT_EQ(d->lista->currentData().toString(), "HP_2");
             d->lista->setCurrentIndex(2);
             d->boton_imprimir->click();
         },
         {"EPSON_TM"}},
    };
    // The system's default printer as lpstat names it (in the C locale the program asks in).
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    {
        QFile f(bin.filePath("lpstat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n[ \"$1\" = -d ] && [ \"$LC_ALL\" = C ] && echo 'system default destination: Oficina_2'\n");
        f.close();
        // Without the execute permission the shell script could not be run as a program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // The folder goes first so that this lpstat is found before the system's, and the rest of the
    // path stays for other programs.
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + path);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        impresiones.clear();
        // The database is shared by all the cases, so each starts by removing the printers of the
        // one before.
        for (const Fila& f : db->listar_impresoras()) db->eliminar_impresora(f.entero("id"));
        for (const auto& [alias, sistema, pred] : c.impresoras) db->agregar_impresora(alias, sistema, pred);
        DialogoReporte d(nullptr, *db, imagen_de_prueba(), "reporte.pdf");
        d.show();
        std::optional<AlMostrarse<DialogoElegirImpresora>> selector;
        // The hook has to be in place before the click that brings the chooser up. Cases without a
        // chooser install none.
        if (c.en_el_selector) selector.emplace(c.en_el_selector);
        auto silencio = dialogos_qt::silenciar(c.responder_si);
        d.boton_imprimir->click();
        if (c.impreso.isEmpty()) {
            // There is no end of printing to wait for here, so pending events get one turn in
            // which a print sent by mistake could show up.
            QCoreApplication::processEvents();
            EXPECT_TRUE(impresiones.isEmpty());
        } else {
            // The button is enabled again once the print's answer has been handled, so the lists
            // are complete from here on.
            ESPERAR_QUE(d.boton_imprimir->isEnabled());
            EXPECT_EQ(impresiones, c.impreso);
            EXPECT_EQ(tamanos.last(), QSize(300, 200));
            ASSERT_FALSE(silencio.registro().isEmpty());
            EXPECT_EQ(silencio.registro().last(), (dialogos_qt::Registro{"info", "Impresión", "Ticket enviado a la impresora."}));
        }
        // The question comes before any printing, so it is the first box whether the answer is yes
        // or no.
        if (c.impresoras.isEmpty()) {
            ASSERT_FALSE(silencio.registro().isEmpty());
            EXPECT_EQ(silencio.registro()[0].titulo, "Sin impresoras configuradas");
            EXPECT_EQ(silencio.registro()[0].mensaje,
                      "No has configurado ninguna impresora todavía.\n¿Intentar imprimir con la impresora predeterminada "
                      "del sistema, «Oficina_2»?");
        }
    }
    // The environment belongs to the whole process, so later tests need the old path back.
    qputenv("PATH", path);
}

TEST_F(Salida, UnaImpresionFallidaSeMuestraYLaVentanaSigue) {
    db->agregar_impresora("Caja", "EPSON_TM");
    respuesta_impresora = false;
    mensaje_impresora = "La impresora no responde.";
    DialogoReporte d(nullptr, *db, imagen_de_prueba(), "reporte.pdf");
    d.show();
    auto silencio = dialogos_qt::silenciar();
    d.boton_imprimir->click();
    // While printing every action waits.
    EXPECT_FALSE(d.boton_imprimir->isEnabled());
    // No events are processed between the click and these checks, so the print's queued answer
    // cannot have been handled yet.
    EXPECT_FALSE(d.boton_cerrar->isEnabled());
    d.close();  // Escape or the title bar's close while printing
    EXPECT_TRUE(d.isVisible());
    // The failure also ends the wait: the buttons return, the box shows the printer's own message
    // and the window stays open for another try.
    ESPERAR_QUE(d.boton_imprimir->isEnabled());
    EXPECT_EQ(silencio.registro().last(), (dialogos_qt::Registro{"error", "Error al imprimir", "La impresora no responde."}));
    EXPECT_TRUE(d.isVisible());
}

TEST_F(Salida, ElPdfEsLaImagenEnUnaPagina) {
    reporte::Grabadora g;  // keeps nothing: only the picture matters here
    const QImage reporte = reporte::generar_auditoria_imagen("V", "Todo el historial", {}, {});
    struct Caso {
        const char* nombre;
        QImage imagen;
        QString pagina;
    };
    // The page measures one point per pixel, so an image of 300 x 200 must give a page of 300 x
    // 200 pts.
    const Caso casos[] = {
        {"reporte", reporte, QString("%1 x %2 pts").arg(reporte.width()).arg(reporte.height())},
        {"imagen", imagen_de_prueba(), "300 x 200 pts"},
    };
    QTemporaryDir dir;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        DialogoReporte d(nullptr, *db, c.imagen, "r.pdf");
        const QString ruta = dir.filePath(QString(c.nombre) + ".pdf");
        {
            // The file lives in its own block so that it is closed, and its contents written out,
            // before the tools read it.
            QFile f(ruta);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(d.bytes_pdf());
        }
        const QString info = correr("pdfinfo", {ruta});
        EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+" + c.pagina + "\\n"))) << info.toStdString();
        const QStringList imagenes = correr("pdfimages", {"-list", ruta}).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(imagenes.size(), 3) << imagenes.join('\n').toStdString();  // two heading lines, one image
        // The columns of the listing are page, number, type, width, height, colour, components,
        // bits and encoding. Field 8 is therefore the encoding: jpeg there would mean that the
        // pixels had been altered by lossy compression.
        const QStringList campos = imagenes[2].simplified().split(' ');
        EXPECT_EQ(campos[3], QString::number(c.imagen.width()));
        EXPECT_EQ(campos[4], QString::number(c.imagen.height()));
        EXPECT_EQ(campos[5], "rgb");
        EXPECT_NE(campos[8], "jpeg");
        // Nothing on the page is text; the report is just its picture.
        EXPECT_TRUE(correr("pdftotext", {ruta, "-"}).trimmed().isEmpty());
        // The stored picture is the image itself, pixel for pixel.
        correr("pdfimages", {"-png", ruta, dir.filePath(QString(c.nombre) + "_img")});
        // pdfimages adds a counter to the name it is given, and the first image is 000.
        const QImage guardada(dir.filePath(QString(c.nombre) + "_img-000.png"));
        ASSERT_EQ(guardada.size(), c.imagen.size());
        // Both sides are brought to the same format, because images in different formats do not
        // compare as equal even when they look the same.
        EXPECT_EQ(guardada.convertToFormat(QImage::Format_RGB32), c.imagen.convertToFormat(QImage::Format_RGB32));
        // Rendered at 72 dpi the page is the image's size. Poppler smooths images drawn below four
        // device pixels per image pixel, so the pixels are compared at 288 dpi, one sample per image pixel.
        correr("pdftoppm", {"-r", "72", "-png", "-singlefile", ruta, dir.filePath(c.nombre)});
        // With -singlefile the tool writes the plain name with .png and no page number.
        EXPECT_EQ(QImage(dir.filePath(QString(c.nombre) + ".png")).size(), c.imagen.size());
        correr("pdftoppm", {"-r", "288", "-png", "-singlefile", ruta, dir.filePath(QString(c.nombre) + "_x4")});
        const QImage x4(dir.filePath(QString(c.nombre) + "_x4.png"));
        // 288 dpi is four times 72, so each image pixel becomes a block of 4 x 4.
        ASSERT_EQ(x4.size(), c.imagen.size() * 4);
        // The sample is taken one pixel inside the block, away from its first row and column:
        // image pixel (10, 5) is read at (41, 21). The mask drops the alpha byte and compares the
        // colour alone.
        int distintos = 0;
        for (int y = 0; y < c.imagen.height(); ++y)
            for (int x = 0; x < c.imagen.width(); ++x)
                distintos += (x4.pixel(4 * x + 1, 4 * y + 1) & 0xffffff) != (c.imagen.pixel(x, y) & 0xffffff);
        EXPECT_EQ(distintos, 0);
    }
}

// Taller than a sheet: the letter sheets it needs, each at the sheet's width, numbered as text, the
// rows of every sheet the report's own rows in order; a report of too many sheets is refused in words.
TEST_F(Salida, UnReporteLargoSeGuardaEnHojasNumeradas) {
    const QImage alta = imagen_de_prueba(850, 20000);
    const QList<QImage> hojas = paginado::paginas(alta);
    // Makes sure that the picture is long enough to put the splitting to the test.
    ASSERT_GT(hojas.size(), 10);
    QTemporaryDir dir;
    DialogoReporte d(nullptr, *db, alta, "r.pdf");
    const QString ruta = dir.filePath("alta.pdf");
    {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(d.bytes_pdf());
    }
    // With a page range, pdfinfo gives the size of each page on its own line, which the second
    // expression relies on. Letter paper is 612 x 792 points.
    const QString info = correr("pdfinfo", {"-f", "1", "-l", "2", ruta});
    EXPECT_TRUE(info.contains(QRegularExpression(QString("Pages:\\s+%1\\n").arg(hojas.size())))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+2 size:\\s+612 x 792 pts"))) << info.toStdString();
    const QString texto = correr("pdftotext", {ruta, "-"});
    for (int n : {1, 2, static_cast<int>(hojas.size())})
        EXPECT_TRUE(texto.contains(QString("Página %1 de %2").arg(n).arg(hojas.size()))) << n;
    // Without a head to repeat, the sheets hold the report's rows once each, in order, none lost.
    int filas = 0;
    // `filas` is the row of the report where the current sheet must begin. Each sheet is compared
    // with the report from that row and then adds its height, so a lost or repeated row shows as a
    // mismatch or as a wrong total.
    for (const QImage& h : hojas) {
        EXPECT_EQ(h.width(), 850);
        EXPECT_EQ(h.copy(), alta.copy(0, filas, 850, h.height()).convertToFormat(QImage::Format_RGB32));
        filas += h.height();
    }
    EXPECT_EQ(filas, alta.height());
    // Asking for page 2 alone makes its picture number 000. It must equal the second sheet, since
    // hojas counts from 0.
    correr("pdfimages", {"-f", "2", "-l", "2", "-png", ruta, dir.filePath("hoja2")});
    EXPECT_EQ(QImage(dir.filePath("hoja2-000.png")).convertToFormat(QImage::Format_RGB32), hojas[1]);

    // A head marked on the report is repeated at the top of every sheet after the first.
    QImage con_cabeza = alta.copy();
    // The head travels inside the image, as a text entry holding its height in rows.
    con_cabeza.setText(paginado::CLAVE_ENCABEZADO, "120");
    const QList<QImage> repetidas = paginado::paginas(con_cabeza);
    // The repeated head takes room from the report's rows, so there can be more sheets than before
    // but not fewer.
    ASSERT_GT(repetidas.size(), hojas.size() - 1);
    // The first sheet is left out because its head is the report's own top and not a repetition.
    for (qsizetype i = 1; i < repetidas.size(); ++i)
        EXPECT_EQ(repetidas[i].copy(0, 0, 850, 120), con_cabeza.copy(0, 0, 850, 120).convertToFormat(QImage::Format_RGB32)) << i;

    // Past the sheets anyone prints: the window says how to narrow it and writes nothing.
    auto silencio = dialogos_qt::silenciar();
    // A sliver of a picture needs as many sheets as a long report, at a fraction of the memory.
    int alto_enorme = 100;
    while (paginado::hojas_estimadas(10, alto_enorme, 0) <= paginado::LIMITE_HOJAS) alto_enorme += 100;
    QImage enorme(10, alto_enorme, QImage::Format_RGB32);
    enorme.fill(Qt::black);
    // A path is ready, so a false result below cannot come from a cancelled save dialog.
    ruta_elegida = dir.filePath("enorme.pdf");
    EXPECT_FALSE(guardar_pdf(enorme, &d, "enorme.pdf"));
    ASSERT_FALSE(silencio.registro().isEmpty());
    EXPECT_EQ(silencio.registro().last().titulo, "No se pudo guardar");
    EXPECT_TRUE(silencio.registro().last().mensaje.contains("Acota el periodo o la búsqueda"))
        << silencio.registro().last().mensaje.toStdString();
    EXPECT_FALSE(QFile::exists(*ruta_elegida));
}

TEST_F(Salida, ExportarPdf) {
    DialogoReporte d(nullptr, *db, imagen_de_prueba(), "inventario_20260830_1234.pdf");
    d.show();
    auto silencio = dialogos_qt::silenciar();
    // Cancelled: nothing happens, but the folder is there and the dialog started in it.
    d.boton_pdf->click();
    // Cancelling is not an error, so no box appears.
    EXPECT_TRUE(silencio.registro().isEmpty());
    ASSERT_EQ(pedidos.size(), 1);
    EXPECT_EQ(pedidos[0], (QStringList{"Guardar reporte", rutas::REPORTES_DIR() + "/inventario_20260830_1234.pdf", "PDF (*.pdf)"}));
    EXPECT_TRUE(QFileInfo(rutas::REPORTES_DIR()).isDir());

    ruta_elegida = rutas::REPORTES_DIR() + "/mi reporte.txt";  // PDF whatever the extension
    d.boton_pdf->click();
    QFile f(*ruta_elegida);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF"));
    EXPECT_EQ(silencio.registro().last(), (dialogos_qt::Registro{"info", "Guardado", "Reporte exportado en:\n" + *ruta_elegida}));

    // A folder that cannot hold the file: the path and the failure's text, and the window goes on.
    QFile estorbo(base.filePath("no_es_carpeta"));
    // An ordinary file takes the place of the folder, so creating r.pdf beneath it must fail.
    ASSERT_TRUE(estorbo.open(QIODevice::WriteOnly));
    estorbo.close();
    ruta_elegida = base.filePath("no_es_carpeta/r.pdf");
    EXPECT_FALSE(guardar_pdf(imagen_de_prueba(), &d, "r.pdf"));
    const auto caja = silencio.registro().last();
    EXPECT_EQ(caja.titulo, "No se pudo guardar");
    EXPECT_TRUE(caja.mensaje.startsWith("No se pudo guardar el PDF en:\n" + *ruta_elegida +
                                        "\n\nVerifica que el archivo no esté abierto en otro programa y que la carpeta "
                                        "sea accesible.\n\nDetalle: "))
        << caja.mensaje.toStdString();
    // The detail is the system's wording and varies, so the test asks just for more than three
    // characters after the label.
    EXPECT_GT(caja.mensaje.section("Detalle: ", 1).size(), 3);
}

TEST_F(Salida, CorreoSinCuentaNoAbreElDialogo) {
    struct Caso {
        QString guardado;
        dialogos_qt::Registro caja;
    };
    // Text that is not JSON and JSON that is not an object, such as an array, end in the same box.
    const Caso casos[] = {
        {"", {"warning", "Correo no configurado",
              "Todavía no has configurado una cuenta de correo.\nVe a Configuración > Mi Sistema > Correo… para agregarla."}},
        {"{roto", {"error", "Error",
                   "La configuración de correo es inválida. Vuelve a configurarla en Configuración > Mi Sistema > Correo…"}},
        {"[1]", {"error", "Error",
                 "La configuración de correo es inválida. Vuelve a configurarla en Configuración > Mi Sistema > Correo…"}},
    };
    for (const Caso& c : casos) {
        db->set_config("config_correo", c.guardado);
        DialogoReporte d(nullptr, *db, imagen_de_prueba(), "r.pdf");
        auto silencio = dialogos_qt::silenciar();
        d.boton_correo->click();
        // The account is checked before the dialog is created, so not even a hidden one may exist.
        EXPECT_TRUE(d.findChildren<DialogoEnviarCorreo*>().isEmpty());
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0], c.caja);
    }
    db->set_config("config_correo", R"({"host": "h", "puerto": 587, "usuario": "a@b.c", "contrasena": ""})");
    DialogoReporte d(nullptr, *db, imagen_de_prueba(), "reporte_20260830_1234.pdf");
    // With an account stored the dialog does open. The hook is installed before the click and
    // presses cancel. The subject comes from the file name, without its extension and with spaces
    // for the underscores.
    AlMostrarse<DialogoEnviarCorreo> abierto([](DialogoEnviarCorreo* e) {
        EXPECT_EQ(e->asunto->text(), "Veterinaria — reporte 20260830 1234");
        e->boton_cancelar->click();
    });
    d.boton_correo->click();
}

// One dialog goes through every outcome in turn: a bad address, a refused login, an unreadable
// password and a successful delivery. The order matters, because each step relies on what the one
// before left in the form.
TEST_F(Salida, DialogoDeCorreoEnviaPorElServidor) {
    ServidorSmtp servidor;
    ASSERT_TRUE(servidor.listo()) << servidor.errores().toStdString();
    // The local server signs with its own authority, so the mail code must accept it for the
    // connection to work. The last steps of the test undo this.
    correo::pruebas::confiar_en_ca(servidor.ca());
    db->set_config("config_correo",
                   QString(R"({"host": "127.0.0.1", "puerto": %1, "usuario": "%2", "remitente": "Veterinaria Luna",
                              "contrasena": "%3"})")
                       .arg(servidor.puerto())
                       .arg(ServidorSmtp::USUARIO, seguridad::cifrar_texto(ServidorSmtp::CONTRASENA)));
    db->set_config("correo_farmacia", "luna@example.com");
    const QImage imagen = reporte::generar_auditoria_imagen("V", "", {}, {});
    const QByteArray pdf = pdf_de(imagen);
    DialogoEnviarCorreo d(nullptr, *db, pdf, "reporte_año_20260830_1234.pdf");
    d.show();
    auto silencio = dialogos_qt::silenciar();
    EXPECT_EQ(d.asunto->text(), "Veterinaria — reporte año 20260830 1234");
    EXPECT_EQ(d.mensaje->toPlainText(), "Te comparto el reporte adjunto en PDF.");
    EXPECT_TRUE(d.destinatario->text().isEmpty());
    ASSERT_TRUE(d.boton_usar_correo_farmacia);
    EXPECT_EQ(d.boton_usar_correo_farmacia->text(), "📩 Usar el correo de la veterinaria (luna@example.com)");
    d.boton_usar_correo_farmacia->click();
    EXPECT_EQ(d.destinatario->text(), "luna@example.com");

    // Refused before anything travels.
    for (const QString malo : {"   ", "sin-arroba", "a@b.org\r\nBcc: c@d.org"}) {
        // Blanks, an address without an at sign, and one with a line break that would add a header
        // of its own to the message.
        d.destinatario->setText(malo);
        d.boton_enviar->click();
        EXPECT_EQ(silencio.registro().last(), (dialogos_qt::Registro{"error", "Error", "Ingresa un correo de destinatario válido."}));
    }
    EXPECT_TRUE(servidor.eventos().isEmpty());

    // A wrong password stored: the error, and everything typed stays.
    const QString bueno = db->get_config("config_correo");
    // The dialog is already open, so this works because the account is read again at each send and
    // not just at the start.
    db->set_config("config_correo", QString(R"({"host": "127.0.0.1", "puerto": %1, "usuario": "%2", "contrasena": "mala"})")
                                        .arg(servidor.puerto())
                                        .arg(ServidorSmtp::USUARIO));
    d.destinatario->setText("  dueno@example.org  ");
    // A blank subject is accepted; the message that finally arrives carries a default one.
    d.asunto->setText("   ");
    d.boton_enviar->click();
    // Still in the same turn as the click: the answer has not been handled, and the form is locked
    // so that the mail cannot be sent twice.
    EXPECT_EQ(d.boton_enviar->text(), "Enviando...");
    EXPECT_FALSE(d.boton_enviar->isEnabled());
    EXPECT_FALSE(d.boton_cancelar->isEnabled());
    ESPERAR_QUE(d.boton_enviar->isEnabled());
    EXPECT_EQ(d.boton_enviar->text(), "Enviar");
    EXPECT_EQ(silencio.registro().last().titulo, "Error al enviar");
    EXPECT_TRUE(silencio.registro().last().mensaje.startsWith("No se pudo enviar el correo: "));
    EXPECT_FALSE(d.enviado());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.destinatario->text(), "  dueno@example.org  ");
    // The recipient is remembered after a successful send, not after an attempt.
    EXPECT_TRUE(db->get_config("ultimo_correo_destinatario").isEmpty());

    // The stored password can't be read (this user's key is lost): told where to type it again, nothing travels.
    db->set_config("config_correo", bueno);
    {
        const std::string antes = plataforma::pruebas::carpeta_de_clave_de_pruebas();
        QTemporaryDir sin_clave;
        // The folder named here does not exist, so there is no key and the stored password cannot
        // be decrypted.
        plataforma::pruebas::usar_carpeta_de_clave(sin_clave.filePath("nada").toStdString());
        // The failed login already left events on the server, so the count is compared with this
        // one and not with zero.
        const auto eventos = servidor.eventos().size();
        d.boton_enviar->click();
        // The real folder is put back before the checks, because the send that follows needs its
        // key.
        plataforma::pruebas::usar_carpeta_de_clave(antes);
        EXPECT_EQ(silencio.registro().last(),
                  (dialogos_qt::Registro{"error", "Error",
                                         "No se pudo leer la contraseña guardada: escríbela de nuevo en Configuración > Mi "
                                         "Sistema > Correo…"}));
        EXPECT_EQ(servidor.eventos().size(), eventos);
        EXPECT_TRUE(d.boton_enviar->isEnabled());
        EXPECT_FALSE(d.enviado());
    }

    // The stored, protected password: sent, remembered trimmed, the attachment the window's PDF.
    d.boton_enviar->click();
    // Either outcome ends the wait: success sets enviado(), failure enables the button. A failure
    // is then reported at once with its message instead of running into the time limit.
    ESPERAR_QUE(d.enviado() || d.boton_enviar->isEnabled());
    ASSERT_TRUE(d.enviado()) << silencio.registro().last().mensaje.toStdString();
    EXPECT_EQ(silencio.registro().last(), (dialogos_qt::Registro{"info", "Enviado", "Correo enviado correctamente."}));
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(db->get_config("ultimo_correo_destinatario"), "dueno@example.org");
    const auto m = servidor.mensaje(1);
    ASSERT_TRUE(m.is_object());
    // The subject was left blank above, so this is the default text.
    EXPECT_EQ(m["asunto"], "Reporte de la veterinaria");
    // The address typed had spaces around it, and the envelope carries it without them.
    EXPECT_EQ(m["sobre_para"], nlohmann::json::array({"dueno@example.org"}));
    // Part 0 is the body and part 1 the attachment. The ñ of the file name must survive the
    // encoding of the mail headers.
    EXPECT_EQ(QString::fromStdString(m["partes"][1]["nombre"].get<std::string>()), "reporte_año_20260830_1234.pdf");
    EXPECT_EQ(servidor.archivo(QString::fromStdString(m["partes"][1]["archivo"].get<std::string>())), pdf);
    // The accepted authority applies to the whole process, so it is cleared for the tests that
    // follow.
    correo::pruebas::confiar_en_ca(QString());

    // A new dialog starts with the recipient of the last successful send.
    DialogoEnviarCorreo otra(nullptr, *db, pdf, "r.pdf");
    EXPECT_EQ(otra.destinatario->text(), "dueno@example.org");
}

TEST_F(Salida, Whatsapp) {
    DialogoEnviarWhatsapp d(nullptr, *db, imagen_de_prueba(), "reporte_20260830_1234.pdf");
    d.show();
    auto silencio = dialogos_qt::silenciar();
    EXPECT_EQ(d.mensaje->toPlainText(), "Te comparto el reporte \"reporte_20260830_1234.pdf\" — adjunto el PDF a continuación.");
    // Six digits are left once the space is dropped, fewer than the ten required. The number is
    // checked before the user is asked where to save.
    d.numero->setText("000 000");
    d.boton_guardar_y_abrir->click();
    EXPECT_EQ(silencio.registro().last(),
              (dialogos_qt::Registro{"error", "Error", "Ingresa un número válido, con código de país (mínimo 10 dígitos)."}));
    EXPECT_TRUE(pedidos.isEmpty());

    // The save cancelled: the dialog stays and nothing is remembered.
    d.numero->setText(" +52 1 (000) 000-0000 ");
    d.boton_guardar_y_abrir->click();
    EXPECT_EQ(pedidos.size(), 1);
    EXPECT_TRUE(abiertas.isEmpty());
    EXPECT_TRUE(db->get_config("ultimo_whatsapp_numero").isEmpty());

    // The browser cannot be opened: the address goes to the clipboard, the dialog stays.
    ruta_elegida = rutas::REPORTES_DIR() + "/r.pdf";
    // The text is trimmed and then encoded for the query: & becomes %26, ? becomes %3F, % becomes
    // %25, and ñ its two UTF-8 bytes, %C3%B1. The slash may stay as it is.
    d.mensaje->setPlainText("  Pagos & dudas? 100% listo / ñ  ");
    abre_navegador = false;
    d.boton_guardar_y_abrir->click();
    ASSERT_EQ(abiertas.size(), 1);
    // The fully encoded form is needed for the comparison, since by default QUrl turns some of the
    // escapes back into readable characters.
    const QString direccion = abiertas[0].toString(QUrl::FullyEncoded);
    EXPECT_EQ(direccion, "https://wa.me/5210000000000?text=Pagos%20%26%20dudas%3F%20100%25%20listo%20/%20%C3%B1");
    EXPECT_EQ(abiertas[0].path(), "/5210000000000");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), direccion);
    EXPECT_EQ(silencio.registro().last(),
              (dialogos_qt::Registro{"warning", "Enviar por WhatsApp", "No se pudo abrir el navegador. El PDF quedó en: " + *ruta_elegida}));
    // abierto() tells whether the browser was opened. The PDF and the number are kept even though
    // it was not.
    EXPECT_FALSE(d.abierto());
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(QFileInfo::exists(*ruta_elegida));
    // The number is remembered as typed, signs included, with just the outer spaces removed.
    EXPECT_EQ(db->get_config("ultimo_whatsapp_numero"), "+52 1 (000) 000-0000");

    abre_navegador = true;
    // The same dialog can be tried again after the failure, and this time it closes.
    d.boton_guardar_y_abrir->click();
    EXPECT_TRUE(d.abierto());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(silencio.registro().last(),
              (dialogos_qt::Registro{"info", "Listo", "El PDF se guardó en:\n" + *ruta_elegida +
                                                          "\n\nSe abrió WhatsApp con el mensaje listo — solo falta que "
                                                          "adjuntes ese archivo en el chat y le des enviar."}));
    DialogoEnviarWhatsapp otra(nullptr, *db, imagen_de_prueba(), "r.pdf");
    EXPECT_EQ(otra.numero->text(), "+52 1 (000) 000-0000");
}
