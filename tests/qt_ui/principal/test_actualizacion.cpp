/*
 * Checks the search for a newer published version and the button that announces it. The checker
 * receives its query as a function, so the tests hand it versions, failures, exceptions or delays.
 * `buscar` runs that query on a worker and the answer is handled on the test's thread, which is
 * why each test keeps the event loop turning before it looks. A newer version emits `nueva` once,
 * and a failure leaves a retry pending until an answer succeeds. The last test follows the same
 * path over HTTP on the local machine.
 */
#include "qt_ui/principal/actualizacion_qt.h"
#include "services/version.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

ResultadoServicio publicada(const QString& v, QVariant peso = QVariant()) {
    QVariantMap d{{"version", v}, {"url", "https://x"}};
    // The key is left out altogether when no weight is given, so a catalogue without a size can be
    // told from one whose size is 0.
    if (peso.isValid()) d["peso_mb"] = peso;
    return ResultadoServicio::ok(d);
}

// Runs one check and waits for its answer to be handled on this thread.
void una_consulta(BuscadorDeActualizaciones& b) {
    // An answer with nothing new emits no signal to wait for, so the wait is a fixed one: 50 ms
    // and then 40 turns of 5 ms, at least 250 ms of event loop.
    b.buscar();
    QTest::qWait(50);
    for (int i = 0; i < 40; ++i) QTest::qWait(5);
}

}  // namespace

TEST(Buscador, AvisaUnaVezPorVersionNueva) {
    // The query reads this by reference on the worker, so it is changed only after the previous
    // check has been waited for.
    QString respuesta = "2.4.0";
    BuscadorDeActualizaciones b(nullptr, [&] { return publicada(respuesta); }, QStringLiteral("2.3.1"));
    QSignalSpy spy(&b, &BuscadorDeActualizaciones::nueva);
    una_consulta(b);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toMap().value("version").toString(), QStringLiteral("2.4.0"));
    // `avisada` keeps the last version announced; it is what silences the second check and lets
    // 2.5.0 through.
    EXPECT_EQ(b.avisada, QStringLiteral("2.4.0"));
    una_consulta(b);
    EXPECT_EQ(spy.count(), 1) << "the same version is not announced twice";
    respuesta = "2.5.0";
    una_consulta(b);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(b.reintento_pendiente());
}

TEST(Buscador, MismaOVieja_NoAvisaNiReintenta) {
    // The same version, an older one and an empty one. All three are successful answers, so they
    // neither announce anything nor leave a retry.
    for (const char* v : {"2.3.1", "2.3.0", ""}) {
        BuscadorDeActualizaciones b(nullptr, [v] { return publicada(QString::fromUtf8(v)); }, QStringLiteral("2.3.1"));
        QSignalSpy spy(&b, &BuscadorDeActualizaciones::nueva);
        una_consulta(b);
        EXPECT_EQ(spy.count(), 0) << v;
        EXPECT_FALSE(b.reintento_pendiente()) << v;
    }
}

TEST(Buscador, FallaProgramaUnReintentoQueUnExitoCancela) {
    // Atomic because the test writes it while the worker may read it.
    std::atomic<bool> falla{true};
    BuscadorDeActualizaciones b(nullptr, [&]() -> ResultadoServicio {
        if (falla) return ResultadoServicio::fallo("sin red");
        return publicada("2.3.1");
    });
    una_consulta(b);
    ASSERT_TRUE(b.reintento_pendiente());
    // The check itself has used up part of the interval, so 5 seconds are allowed below the full
    // REINTENTO_MS.
    EXPECT_GT(b.reintento_restante_ms(), actualizacion_qt::REINTENTO_MS - 5000);
    falla = false;
    una_consulta(b);
    EXPECT_FALSE(b.reintento_pendiente());
}

TEST(Buscador, ExcepcionEsUnaFalla) {
    // An exception that escaped from a thread would end the program. It has to be caught there and
    // treated like a failed query, with its retry.
    BuscadorDeActualizaciones b(nullptr, []() -> ResultadoServicio { throw std::runtime_error("x"); });
    una_consulta(b);
    EXPECT_TRUE(b.reintento_pendiente());
}

TEST(Buscador, ReintentoRealVuelveAPreguntar) {
    std::atomic<int> llamadas{0};
    BuscadorDeActualizaciones b(nullptr, [&]() -> ResultadoServicio {
        // Calls 1 and 2 fail and call 3 brings a version, so the retry has to arm itself again
        // after failing once more.
        return ++llamadas < 3 ? ResultadoServicio::fallo("sin red") : publicada("9.0");
    });
    // Shortened before `buscar`, so that the first retry already uses 30 ms.
    b.reintento_ms = 30;
    QSignalSpy spy(&b, &BuscadorDeActualizaciones::nueva);
    b.buscar();
    EXPECT_TRUE(spy.wait(3000));
    EXPECT_EQ(llamadas.load(), 3);
    EXPECT_FALSE(b.reintento_pendiente());
}

TEST(Buscador, RespuestaViejaSeDescarta) {
    std::atomic<bool> soltar{false};
    // Holds the worker back until after `detener`, which makes sure that the answer arrives late
    // instead of leaving it to timing.
    BuscadorDeActualizaciones b(nullptr, [&] {
        while (!soltar) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return publicada("9.0");
    });
    QSignalSpy spy(&b, &BuscadorDeActualizaciones::nueva);
    b.buscar();
    b.detener();
    soltar = true;
    QTest::qWait(200);
    EXPECT_EQ(spy.count(), 0);
    // Still without a value: a discarded answer must not count as announced, or that version would
    // be silenced later.
    EXPECT_FALSE(b.avisada.has_value());
}

TEST(Buscador, DestruidoAntesDeLaRespuesta) {
    // Both flags live outside the inner block because the worker goes on using them after the
    // checker has been destroyed.
    std::atomic<bool> soltar{false};
    std::atomic<bool> respondio{false};
    {
        BuscadorDeActualizaciones b(nullptr, [&] {
            while (!soltar) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            respondio = true;
            return publicada("9.0");
        });
        b.buscar();
    }
    soltar = true;
    // The worker's post is dropped without touching the destroyed checker (ASan would report it).
    for (int i = 0; i < 100 && !respondio; ++i) QTest::qWait(5);
    // A few more turns of the loop after the worker has answered, so that whatever it posted is
    // dealt with before the test ends.
    QTest::qWait(50);
    EXPECT_TRUE(respondio);
}

TEST(BotonActualizacion, OcultoHastaMostrarYAbreLaPaginaDelSistema) {
    QString abierta;
    // The function passed here receives the address, so the click opens no browser during the
    // test.
    BotonActualizacion boton(nullptr, [&](const QString& u) { abierta = u; });
    EXPECT_TRUE(boton.isHidden());
    EXPECT_EQ(boton.text(), actualizacion_qt::TEXTO);
    EXPECT_EQ(boton.focusPolicy(), Qt::NoFocus);
    // The size shows only when it is above zero: 0 and an absent value add nothing, while a number
    // held as text, "120", is accepted.
    const struct { QVariant peso; const char* parte; } casos[] = {
        {QVariant(84.5), " (84.5 MB)"}, {QVariant(0), ""}, {QVariant(), ""}, {QVariant("120"), " (120 MB)"}};
    for (const auto& c : casos) {
        boton.mostrar(publicada("2.4.0", c.peso).datos);
        EXPECT_EQ(boton.toolTip(),
                  QStringLiteral("Ya salió la versión 2.4.0%1. Tienes la %2.\nClic para ir a la página del sistema y ver lo que trae.")
                      .arg(QString::fromUtf8(c.parte), version::VERSION));
    }
    // A version that reads as markup is shown letter for letter, the line break kept.
    for (const QString& rara : {QStringLiteral("<b>9.9</b>"), QStringLiteral("<img src=x>"), QStringLiteral("2.5 &amp; más")}) {
        boton.mostrar(publicada(rara).datos);
        // Read the way Qt reads a tooltip: as rich text only when it looks like markup.
        QTextDocument visto;
        if (Qt::mightBeRichText(boton.toolTip()))
            visto.setHtml(boton.toolTip());
        else
            visto.setPlainText(boton.toolTip());
        EXPECT_EQ(visto.toPlainText(),
                  QStringLiteral("Ya salió la versión %1. Tienes la %2.\nClic para ir a la página del sistema y ver lo que trae.")
                      .arg(rara, version::VERSION))
            << rara.toStdString();
    }
    boton.mostrar(publicada("2.4.0", QVariant()).datos);
    EXPECT_FALSE(boton.isHidden());
    EXPECT_EQ(boton.publicada, QStringLiteral("2.4.0"));
    boton.click();
    EXPECT_EQ(abierta, version::PAGINA_DEL_SISTEMA);
}

#include <httplib.h>

// The checker end to end against a catalogue on 127.0.0.1, through the real query.
TEST(Buscador, ContraUnCatalogoLocal) {
    httplib::Server servidor;
    std::string cuerpo;
    int estado = 200;
    // The handler runs on the server's thread, so the status and body it sends are read and
    // written under this lock.
    std::mutex candado;
    servidor.Get("/assets/data/sistemas.json", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> g(candado);
        res.status = estado;
        res.set_content(cuerpo, "application/json");
    });
    // The system picks a free port, so the test does not depend on a fixed one being available.
    const int puerto = servidor.bind_to_any_port("127.0.0.1");
    std::thread hilo([&] { servidor.listen_after_bind(); });
    while (!servidor.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const QString url = QStringLiteral("http://127.0.0.1:%1/assets/data/sistemas.json").arg(puerto);

    BuscadorDeActualizaciones b(nullptr, [url] { return version::consultar_ultima_version(url); },
                                QStringLiteral("2.3.1"));
    QSignalSpy spy(&b, &BuscadorDeActualizaciones::nueva);
    // A 404, a body that is not JSON and a catalogue without "veterinaria" are failures and leave
    // a retry. The installed version is a success that clears it, and only 2.4.0 is announced.
    const struct { int estado; const char* cuerpo; int avisos; bool reintento; } pasos[] = {
        {404, "", 0, true},
        {200, "no es json", 0, true},
        {200, R"({"sistemas": [{"id": "farmacia", "descargaVersion": "9.0"}]})", 0, true},
        {200, R"({"sistemas": [{"id": "veterinaria", "descargaVersion": "2.3.1"}]})", 0, false},
        {200, R"({"sistemas": [{"id": "veterinaria", "descargaVersion": "2.4.0", "descargaTamanoMB": 80}]})", 1, false},
    };
    for (const auto& p : pasos) {
        {
            std::lock_guard<std::mutex> g(candado);
            estado = p.estado;
            cuerpo = p.cuerpo;
        }
        b.buscar();
        // Each step's answer changes the retry timer or the signal count, which tells it arrived.
        for (int i = 0; i < 300 && (b.reintento_pendiente() != p.reintento || spy.count() != p.avisos); ++i)
            QTest::qWait(10);
        EXPECT_EQ(spy.count(), p.avisos) << p.cuerpo;
        EXPECT_EQ(b.reintento_pendiente(), p.reintento) << p.cuerpo;
    }
    EXPECT_EQ(b.avisada, QStringLiteral("2.4.0"));
    // Stopping the server makes `listen_after_bind` return; without it the join below would wait
    // for ever.
    servidor.stop();
    hilo.join();
}
