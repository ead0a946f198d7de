// The "&Ver" windows: cards that wrap, the diagnosis table, the contact window and the version
// window against a catalogue on 127.0.0.1 started here.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/dobles_ventana.h"

#include "documents/reporte.h"
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "qt_ui/documentos/reportes_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "qt_ui/documentos/ver_qt.h"
#include "services/version.h"
#include "store/rutas.h"

#include <httplib.h>

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTest>

#include <future>
#include <thread>

namespace {

using ver_qt::MedidasEquipo;

// Whatever the window opened in the browser, instead of opening it.
class Navegador {
public:
    // Keeps the opener that was installed and puts a lambda in its place. The lambda holds `this`,
    // so the object has to live for as long as a click can open an address.
    Navegador() : antes_(reporte_salida_qt::abrir_direccion()) {
        reporte_salida_qt::abrir_direccion() = [this](const QUrl& u) {
            abiertas.append(u.toString());
            return false;  // as on a computer with no program for it
        };
    }
    // The hook is shared by the whole program. Without this line a later test would call a lambda
    // whose `this` is gone.
    ~Navegador() { reporte_salida_qt::abrir_direccion() = antes_; }
    QStringList abiertas;

private:
    reporte_salida_qt::AbrirDireccion antes_;
};

// Waits for the window's query to be answered; the query itself ends within its own time-out.
void esperar_respuesta(DialogoVersion& d) {
    // 4000 rounds of 5 ms give the answer about 20 seconds. qWait keeps the event loop running,
    // which a plain sleep would not, so a reply delivered through events can still reach the
    // window.
    for (int i = 0; i < 4000 && d.buscando(); ++i) QTest::qWait(5);
    // An ASSERT inside a helper leaves just the helper, so after a time-out the calling test still
    // goes on to its own checks.
    ASSERT_FALSE(d.buscando());
}

// Adds an empty temporary folder to BdTemporal's database and makes it the base path. A test that
// wants a file beside the program writes it there, and a test that writes none sees the windows
// without it.
class Ver : public BdTemporal {
protected:
    // The parent goes first because the last step writes to `db`. The name stored there is the one
    // the tests later look for in the drawn headings.
    void SetUp() override {
        BdTemporal::SetUp();
        ASSERT_TRUE(base.isValid());
        rutas::fijar_base(base.path());
        db->set_config("nombre_farmacia", "Veterinaria Luna");
    }
    void TearDown() override {
        // The base path is let go while the folder still exists: `base` deletes it when the
        // fixture is destroyed, which comes after TearDown.
        rutas::soltar_base();
        BdTemporal::TearDown();
    }
    QTemporaryDir base;
};

// Positions count from 0 and captions from 1. With 27 tips, going back from position 0 lands on
// 26, drawn as "Consejo 27 de 27", and one step forward returns to 0.
TEST_F(Ver, LasTarjetasDanLaVueltaEnAmbosSentidos) {
    auto consejos = ver_qt::abrir_consejos(nullptr, *db);
    EXPECT_EQ(consejos->windowTitle(), "Consejos del sistema");
    EXPECT_EQ(consejos->ui.siguiente->text(), "Siguiente consejo ▶");
    EXPECT_EQ(consejos->posicion(), 0);
    {
        // The recorder has to exist before the click, since the texts checked below are drawn
        // while the card changes.
        reporte::Grabadora g;
        consejos->ui.anterior->click();
        EXPECT_EQ(consejos->posicion(), 26);
        EXPECT_TRUE(g.texto("Consejo 27 de 27"));
        EXPECT_TRUE(g.texto("Consejos del sistema"));
        EXPECT_TRUE(g.texto("Veterinaria Luna"));
    }
    consejos->ui.siguiente->click();
    EXPECT_EQ(consejos->posicion(), 0);
    EXPECT_FALSE(consejos->ui.tarjeta->pixmap().isNull());

    auto lineamientos = ver_qt::abrir_lineamientos(nullptr, *db);
    EXPECT_EQ(lineamientos->ui.siguiente->text(), "Siguiente ▶");
    // Seven steps go from position 0 to 7, the last of eight cards. The recorder is made after
    // them, so the texts checked belong to the eighth step, the one that wraps to 0.
    for (int i = 0; i < 7; ++i) lineamientos->siguiente();
    reporte::Grabadora g;
    lineamientos->siguiente();
    EXPECT_EQ(lineamientos->posicion(), 0);
    EXPECT_TRUE(g.texto("Lineamiento 1 de 8"));
    EXPECT_TRUE(g.texto("Lo que NO puede resolver un software"));
}

// The four parts are Windows build, memory, free disk and screen, in that order, worth at most 35,
// 25, 15 and 25 points. In the second row 20 + 25 + 8 + 12 = 65, which falls in the "Aceptable"
// band from 50 to 74.
TEST(Diagnostico, TablaDeCasos) {
    const struct {
        const char* que;
        // Filled as build, memory in GB, free disk in GB and then the screen as width, height and
        // scale. An empty value means it could not be detected and does not score as zero: with
        // nothing known the first three parts still give 20, 15 and 8.
        MedidasEquipo m;
        // The screen's points join two things, size and scale. 1366 x 768 gives 12, and a scale of
        // exactly 100 % adds 5, so the same screen is worth 17 at 100 % and 12 at 125 %.
        QList<int> puntos;
        QString veredicto;
    } casos[] = {
        {"the best", {22000, 16, 50, {1920, 1080, 100}}, {35, 25, 15, 25},
         "Excelente: este equipo supera los requisitos recomendados."},
        {"Windows 10, 8 GB, half a GB, 1366 at 125 %", {19045, 8, 0.5, {1366, 768, 125}}, {20, 25, 8, 12},
         "Aceptable: cumple los mínimos, pero no todos los recomendados."},
        {"nothing detected, 1280 at 150 %", {std::nullopt, std::nullopt, std::nullopt, {1280, 720, 150}}, {20, 15, 8, 0},
         "Limitado: no cumple varios requisitos mínimos; el programa puede ir lento o verse mal."},
        {"1920 x 1000 is not full HD", {22631, 8, 1, {1920, 1000, 100}}, {35, 25, 15, 17},
         "Excelente: este equipo supera los requisitos recomendados."},
        {"101 % loses the 5 points", {22631, 8, 1, {1920, 1080, 101}}, {35, 25, 15, 20},
         "Excelente: este equipo supera los requisitos recomendados."},
        {"just below every step", {21999, 3.99, 0.19, {1365, 768, 100}}, {20, 0, 0, 5},
         "Limitado: no cumple varios requisitos mínimos; el programa puede ir lento o verse mal."},
        {"exactly on the lower steps", {10240, 4, 0.2, {1366, 768, 100}}, {20, 15, 8, 17},
         "Aceptable: cumple los mínimos, pero no todos los recomendados."},
    };
    for (const auto& c : casos) {
        const reporte::Diagnostico d = ver_qt::diagnostico_de(c.m);
        // Stops here if the count is wrong, because the loop below indexes four parts without
        // checking.
        ASSERT_EQ(d.partes.size(), 4) << c.que;
        int suma = 0;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(d.partes[i].puntos, c.puntos[i]) << c.que << " part " << i;
            suma += c.puntos[i];
        }
        // The total is compared with the sum of the expected points, so a part that scores well
        // but is left out of the total is noticed.
        EXPECT_EQ(d.puntaje, suma) << c.que;
        EXPECT_EQ(d.veredicto, c.veredicto) << c.que;
    }
    // The wording the user reads: memory and disk carry one decimal, so 8 becomes "8.0 GB", and
    // the build number decides the Windows name, 10 for 19045 and 11 for 22000.
    const reporte::Diagnostico d = ver_qt::diagnostico_de({19045, 8, 0.5, {1366, 768, 125}});
    EXPECT_EQ(d.partes[0].detectado, "Windows 10 (build 19045), 64 bits");
    EXPECT_EQ(d.partes[1].detectado, "8.0 GB");
    EXPECT_EQ(d.partes[2].detectado, "0.5 GB libres");
    EXPECT_EQ(d.partes[3].detectado, "1366 x 768 px, escala de Windows al 125%");
    // The four maximums have to add up to 100, because the verdict limits are read against a score
    // out of 100. Changing the weight of one part means changing another.
    EXPECT_EQ(d.partes[0].maximo + d.partes[1].maximo + d.partes[2].maximo + d.partes[3].maximo, 100);
    EXPECT_EQ(ver_qt::diagnostico_de({22000, {}, {}, {}}).partes[0].detectado, "Windows 11 (build 22000), 64 bits");
    EXPECT_EQ(ver_qt::diagnostico_de({}).partes[1].detectado, "No se pudo detectar");

    // Each limit is tried on both sides: 90 is still "Excelente" and 89 is not, and the same goes
    // for 75 and 74, 50 and 49, 25 and 24.
    const struct {
        int puntaje;
        const char* empieza;
    } veredictos[] = {{100, "Excelente"}, {90, "Excelente"}, {89, "Bueno"},      {75, "Bueno"},
                      {74, "Aceptable"},  {50, "Aceptable"}, {49, "Limitado"},   {25, "Limitado"},
                      {24, "Este equipo no cumple"}, {0, "Este equipo no cumple"}};
    for (const auto& v : veredictos)
        EXPECT_TRUE(ver_qt::veredicto_de(v.puntaje).startsWith(v.empieza)) << v.puntaje;

    // Without all three screen values, all three are measured.
    const ver_qt::MedidasPantalla medidas = ver_qt::medidas_de_pantalla();
    // The expected text is built from a measurement taken now, since the screen differs from one
    // computer to the next.
    const QString medida = QStringLiteral("%1 x %2 px, escala de Windows al %3%").arg(medidas.ancho).arg(medidas.alto).arg(medidas.escala);
    // The scale is missing here, so the given 800 x 600 is dropped and not mixed with a measured
    // scale. The next call gives all three and they are used as they are.
    EXPECT_EQ(ver_qt::diagnostico_equipo(800, 600).partes[3].detectado, medida);
    EXPECT_EQ(ver_qt::diagnostico_equipo(800, 600, 100).partes[3].detectado, "800 x 600 px, escala de Windows al 100%");
    // Here: no Windows build and no memory figure, but the disk is asked.
    const reporte::Diagnostico aqui = ver_qt::diagnostico_equipo(1920, 1080, 100);
    EXPECT_EQ(aqui.partes[0].detectado, "No se pudo detectar");
    // Just the ending is compared, because the free space depends on the disk where the test runs.
    EXPECT_TRUE(aqui.partes[2].detectado.endsWith(" GB libres")) << aqui.partes[2].detectado.toStdString();
}

TEST_F(Ver, NosotrosYCompatibilidadSinAcciones) {
    // One recorder serves both windows and is made before them, since their pages are drawn while
    // they open.
    reporte::Grabadora g;
    auto nosotros = ver_qt::abrir_nosotros(nullptr, *db);
    EXPECT_EQ(nosotros->nombre_sugerido(), "nosotros.pdf");
    // A null pointer here means the window was built without its PDF button, although it still has
    // a suggested file name.
    EXPECT_FALSE(nosotros->boton_pdf);
    EXPECT_TRUE(g.texto("Nosotros — Veterinaria Luna"));
    auto compat = ver_qt::abrir_compatibilidad(nullptr, *db);
    EXPECT_EQ(compat->nombre_sugerido(), "compatibilidad.pdf");
    // The score depends on the computer, so only the fixed start of the text is compared.
    EXPECT_TRUE(g.texto_que_empieza("Puntaje de compatibilidad: "));
}

// A GIF of two 1 x 1 frames that loops.
QByteArray gif_animado() {
    return QByteArray::fromHex("47494638396101000100800000000000ffffff21ff0b4e45545343415045322e30030100000021f904000a0000002c000000000100010000020244010021f904000a0000002c00000000010001000002024c01003b");
}

TEST_F(Ver, ContactoCopiaElCorreoAunqueNoHayaProgramaDeCorreo) {
    // These three are program-wide variables. They are copied before being changed and put back in
    // the last lines, so that later tests find the usual values.
    const QString antes_correo = ver_qt::CORREO, antes_sitio = ver_qt::SITIO, antes_fb = ver_qt::FACEBOOK;
    ver_qt::CORREO = "hola@brivanto.mx";
    ver_qt::SITIO = "https://www.brivanto.mx/inicio";
    ver_qt::FACEBOOK = "";
    // Its opener answers false, as if no mail program existed. The address must reach the
    // clipboard all the same, because that is then the user's only way to get it.
    Navegador navegador;
    {
        DialogoContacto d(nullptr, *db);
        EXPECT_FALSE(d.animacion()) << "no gif beside the program";
        EXPECT_FALSE(d.ui.video);
        EXPECT_FALSE(d.ui.facebook) << "an empty address leaves its button out";
        ASSERT_TRUE(d.ui.sitio);
        // The button shows the host alone, without scheme or path, while the click further down
        // opens the full address.
        EXPECT_EQ(d.ui.sitio->text(), "🌐  www.brivanto.mx");
        EXPECT_EQ(d.ui.correo->text(), "✉  hola@brivanto.mx");
        EXPECT_EQ(d.ui.aviso->text(), "");
        d.ui.correo->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "hola@brivanto.mx");
        EXPECT_EQ(d.ui.aviso->text(), "Dirección copiada al portapapeles");
        d.ui.sitio->click();
        // The mail button does both things: it copies the address and also tries a mailto link.
        // The list keeps the order of the clicks, mail first and site second.
        EXPECT_EQ(navegador.abiertas, (QStringList{"mailto:hola@brivanto.mx", "https://www.brivanto.mx/inicio"}));
    }
    {  // a file that is no gif is left out without a word
        // The inner block closes the file, so its bytes are on disk before the next window looks
        // for it.
        QFile f(QDir(base.path()).filePath(ver_qt::ARCHIVO_VIDEO));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no soy un gif");
    }
    {
        DialogoContacto d(nullptr, *db);
        EXPECT_FALSE(d.animacion());
    }
    {
        QFile f(QDir(base.path()).filePath(ver_qt::ARCHIVO_VIDEO));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(gif_animado());
    }
    // A QPointer turns null when its object is destroyed, which lets the test ask about each
    // animation after its window is gone.
    QList<QPointer<QMovie>> animaciones;
    // Fifty rounds spread the three ways of closing: `i % 3` gives 17 by the title bar, 17 by
    // Escape and 16 by the button. The repetition also makes a leftover animation easy to notice.
    for (int i = 0; i < 50; ++i) {
        auto* d = new DialogoContacto(nullptr, *db);
        ASSERT_TRUE(d->animacion()) << i;
        // The animation already runs before show() is called, so it is the constructor that starts
        // it.
        EXPECT_EQ(d->animacion()->state(), QMovie::Running) << i;
        EXPECT_EQ(d->animacion()->scaledSize(), QSize(260, 260));
        animaciones.append(d->animacion());
        d->show();
        // Closing by the title bar, Escape and "Cerrar" all stop it.
        if (i % 3 == 0) d->close();
        else if (i % 3 == 1) QTest::keyClick(d, Qt::Key_Escape);
        else d->ui.cerrar->click();
        EXPECT_FALSE(d->isVisible()) << i;
        // Checked before the delete, so it is the closing that stops the animation and not the
        // destructor.
        EXPECT_EQ(d->animacion()->state(), QMovie::NotRunning) << i;
        delete d;
    }
    // Each animation must have died with its window. One that is still alive would mean the window
    // does not own it.
    for (const auto& a : animaciones) EXPECT_TRUE(a.isNull());
    ver_qt::CORREO = antes_correo;
    ver_qt::SITIO = antes_sitio;
    ver_qt::FACEBOOK = antes_fb;
}

// The maker's catalogue on 127.0.0.1: one document per test, or an answer held until released.
class CatalogoDeVersiones : public Ver {
protected:
    // The steps depend on each other: the route is set first, then the port is taken because url()
    // needs its number, then the thread starts. The wait at the end keeps a test from asking, or
    // stopping, a server that is not running yet.
    void SetUp() override {
        Ver::SetUp();
        // Runs on the server's thread and reads `cuerpo` and `retener` when a request arrives. A
        // test therefore sets both before it opens the window that asks.
        servidor.Get("/sistemas.json", [this](const httplib::Request&, httplib::Response& res) {
            // Holds the answer until `soltar` is fulfilled. After that the wait returns at once
            // for later requests too.
            if (retener) liberado.wait();
            res.set_content(cuerpo, "application/json");
        });
        // Taking any free port keeps the test from clashing with another program or another run.
        puerto = servidor.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until the server is stopped, so it needs a thread of its own.
        hilo = std::thread([this] { servidor.listen_after_bind(); });
        while (!servidor.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        // Stopping comes before joining: the thread ends only when its listen call returns, and
        // the other order would wait forever.
        servidor.stop();
        hilo.join();
        Ver::TearDown();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/sistemas.json").arg(puerto); }
    // Wraps the given fields in a catalogue with one system. The field "descargaVersion": "3.0"
    // becomes {"sistemas": [{"id": "veterinaria", "descargaVersion": "3.0"}]}.
    static std::string entrada(const std::string& campos) {
        return R"({"sistemas": [{"id": "veterinaria", )" + campos + "}]}";
    }

    httplib::Server servidor;
    std::thread hilo;
    int puerto = 0;
    std::string cuerpo;
    bool retener = false;
    // A promise can be fulfilled once, and a second set_value throws. The fixture is made anew for
    // each test, so each has its own.
    std::promise<void> soltar;
    // Has to stay below `soltar`, since members are initialised in the order they are declared and
    // this one is taken from it.
    std::shared_future<void> liberado = soltar.get_future().share();
};

// Each row is one answer from the site and what the window must say about it. The running program
// counts as 2.3.1: that version gives "actualizado", while 2.4.0 and 3.0 are offered as new.
TEST_F(CatalogoDeVersiones, CadaRespuestaDelCatalogo) {
    // The site's own page, which the button opens when the download address is missing, is not
    // https or points to another host. "%1" stays in place until the check fills in the port.
    const QString propia = QStringLiteral("http://127.0.0.1:%1/sistemas.html#veterinaria");
    const struct {
        const char* que;
        std::string cuerpo;
        QString estado;
        bool descarga;
        QString abre;  // what the download button opens ("%1": the port)
    } casos[] = {
        {"newer with size", entrada(R"("descargaVersion": "2.4.0", "descargaUrl": "https://127.0.0.1/v.exe", "descargaTamanoMB": 85)"),
         "Hay una versión nueva en la página: 2.4.0  (85 MB)", true, "https://127.0.0.1/v.exe"},
        {"newer without size", entrada(R"("descargaVersion": "2.4.0", "descargaUrl": "https://127.0.0.1/v.exe")"),
         "Hay una versión nueva en la página: 2.4.0", true, "https://127.0.0.1/v.exe"},
        {"size 0 counts as none", entrada(R"("descargaVersion": "3.0", "descargaTamanoMB": 0)"),
         "Hay una versión nueva en la página: 3.0", true, propia},
        {"no descargaUrl", entrada(R"("descargaVersion": "2.4.0")"), "Hay una versión nueva en la página: 2.4.0", true,
         propia},
        {"http download", entrada(R"("descargaVersion": "2.4.0", "descargaUrl": "http://127.0.0.1/v.exe")"),
         "Hay una versión nueva en la página: 2.4.0", true, propia},
        {"foreign host", entrada(R"("descargaVersion": "2.4.0", "descargaUrl": "https://otro.example/v.exe")"),
         "Hay una versión nueva en la página: 2.4.0", true, propia},
        {"the same version", entrada(R"("descargaVersion": "2.3.1")"), "Tu sistema está actualizado.", false, ""},
        {"garbled", "<html>", "La página contestó algo que no se entiende.", false, ""},
        {"wrong shape", R"({"otra": 1})", "El catálogo del sitio no tiene el formato esperado.", false, ""},
        {"not published", R"({"sistemas": []})", "El sitio todavía no publica este sistema.", false, ""},
    };
    for (const auto& c : casos) {
        // Set before the window exists, because its constructor already sends the query.
        cuerpo = c.cuerpo;
        Navegador navegador;
        DialogoVersion d(nullptr, true, url());
        EXPECT_EQ(d.ui.estado->text(), "Buscando actualizaciones…") << c.que;
        // The window is never shown, so isVisible() would be false for each of its buttons.
        // isHidden() tells whether the window itself hid this one.
        EXPECT_TRUE(d.ui.buscar->isHidden()) << c.que;
        // The checks above see the state left by the constructor. From here on the event loop runs
        // and the answer replaces it.
        esperar_respuesta(d);
        EXPECT_EQ(d.ui.estado->text(), c.estado) << c.que;
        EXPECT_FALSE(d.ui.buscar->isHidden()) << c.que;
        EXPECT_EQ(!d.ui.descargar->isHidden(), c.descarga) << c.que;
        if (c.descarga) {
            d.ui.descargar->click();
            // Exactly one address must have been opened. The port is filled in just for texts that
            // hold "%1", since the fixed download address has no place for it.
            EXPECT_EQ(navegador.abiertas, QStringList{c.abre.contains("%1") ? c.abre.arg(puerto) : c.abre}) << c.que;
        }
    }
}

TEST_F(CatalogoDeVersiones, SinServidorSinCatalogoYSinBuscarAlAbrir) {
    // The address is taken from a server that did run and is then stopped, so nothing listens
    // there any more and the connection fails.
    const QString cerrado = url();
    servidor.stop();
    hilo.join();
    // TearDown joins `hilo` whatever happened, and joining a thread that was already joined
    // throws. An empty thread takes its place.
    hilo = std::thread([] {});
    {
        DialogoVersion d(nullptr, true, cerrado);
        esperar_respuesta(d);
        EXPECT_EQ(d.ui.estado->text(), "No se pudo conectar. Revisa tu conexión a internet.");
        EXPECT_FALSE(d.ui.buscar->isHidden());
        EXPECT_TRUE(d.ui.descargar->isHidden());
    }
    {
        // Without an address nothing is searched, even though searching on opening was asked for,
        // and the search button is hidden because it would have nothing to ask.
        DialogoVersion d(nullptr, true, QString());
        EXPECT_EQ(d.ui.estado->text(), "Esta copia no busca versiones nuevas en internet.");
        EXPECT_TRUE(d.ui.buscar->isHidden());
        EXPECT_FALSE(d.buscando());
    }
    {
        // With false the window waits for the user: no status text, no query under way, and the
        // button on offer.
        DialogoVersion d(nullptr, false, cerrado);
        EXPECT_EQ(d.ui.estado->text(), "");
        EXPECT_FALSE(d.ui.buscar->isHidden());
        EXPECT_FALSE(d.buscando());
        EXPECT_EQ(d.windowTitle(), "Versión");
        EXPECT_EQ(d.ui.logo->text(), "Brivanto") << "no logo beside the program";
    }
}

TEST_F(CatalogoDeVersiones, CerrarMientrasBuscaNoEsperaNiRompe) {
    // Set before the window is made, so that its query is the one that gets held.
    retener = true;
    cuerpo = entrada(R"("descargaVersion": "9.0")");
    {
        DialogoVersion d(nullptr, true, url());
        EXPECT_TRUE(d.buscando());
        d.reject();
    }  // destroyed while its query waits on the server: nothing blocks here
    // Lets the held request finish. Otherwise the server's thread would stay in its wait and the
    // join in TearDown would never end.
    soltar.set_value();
    // A second window still gets its own answer.
    retener = false;
    DialogoVersion otra(nullptr, true, url());
    esperar_respuesta(otra);
    EXPECT_EQ(otra.ui.estado->text(), "Hay una versión nueva en la página: 9.0");
}

}  // namespace

namespace {

// Looks only inside the menu called exactly "&Ver", ampersand included, and compares the whole
// text of the entry. Gives null when nothing matches.
QAction* entrada_ver(QMenuBar* barra, const QString& texto) {
    for (QAction* a : barra->actions())
        if (a->text() == "&Ver" && a->menu())
            for (QAction* e : a->menu()->actions())
                if (e->text() == texto) return e;
    return nullptr;
}

class VerEnLaVentana : public Ver {
protected:
    // As a member it is built before SetUp and lives through the whole test, so it is there before
    // the main window is made and after it is gone.
    const TodasLasPantallas pantallas;
};

TEST_F(VerEnLaVentana, UnCajeroAbreCadaEntradaDeVerYVeSusPantallasPermitidas) {
    const qint64 id = db->crear_empleado("beto", "clave1", "Beto Díaz Mora", false);
    // One permission is granted and one refused, and "auditoria" is not mentioned at all. The
    // checks below expect a screen for the first and none for the other two.
    db->set_permisos_empleado(id, {{"ver_reportes", true}, {"ver_controlados", false}});
    // Read after the permissions are stored and kept as a copy, so that the window receives the
    // employee as the database now has it.
    const Fila cajero = *db->obtener_empleado(id);
    VentanaPrincipal v(*db, cajero, false);
    EXPECT_TRUE(qobject_cast<TabReportes*>(v.pantalla("reportes")));
    EXPECT_FALSE(v.pantalla("controlados"));
    EXPECT_FALSE(v.pantalla("auditoria"));
    QMenuBar* barra = v.findChild<QMenuBar*>();
    ASSERT_TRUE(barra);
    {
        // The watcher is set up before the entry is triggered because its callback is what closes
        // the dialog. A modal dialog would otherwise keep trigger() from returning.
        AlMostrarse<DialogoReporte> d([](DialogoReporte* r) {
            EXPECT_EQ(r->nombre_sugerido(), "nosotros.pdf");
            r->close();
        });
        entrada_ver(barra, "Nosotros")->trigger();
    }
    {
        AlMostrarse<DialogoReporte> d([](DialogoReporte* r) {
            EXPECT_EQ(r->nombre_sugerido(), "compatibilidad.pdf");
            r->close();
        });
        entrada_ver(barra, "Compatibilidad con el sistema")->trigger();
    }
    // The menu entry and the window do not share their title in both cases: "Consejos" opens
    // "Consejos del sistema", while "Lineamientos" is the same in both places.
    for (const QString titulo : {"Lineamientos", "Consejos"}) {
        AlMostrarse<DialogoPaginado> d([titulo](DialogoPaginado* p) {
            EXPECT_EQ(p->windowTitle(), titulo == "Consejos" ? "Consejos del sistema" : "Lineamientos");
            p->ui.cerrar->click();
        });
        entrada_ver(barra, titulo)->trigger();
    }
    {
        AlMostrarse<DialogoContacto> d([](DialogoContacto* c) { c->ui.cerrar->click(); });
        entrada_ver(barra, "Contacto")->trigger();
    }
    {
        AlMostrarse<DialogoVersion> d([](DialogoVersion* w) { w->ui.cerrar->click(); });
        entrada_ver(barra, "Versión")->trigger();
    }
}

}  // namespace
