// The phone server over loopback on a copy of the five-year file:
//  - GET /quien, target < 5 ms;
//  - a one-operation inbox sealed, sent, decrypted, applied and answered, < 20 ms (median of 200);
//  - 50 phones at once, 20 operations each with uuids shared among them: all answered 200 within 10 s,
//    every distinct operation applied exactly once;
//  - the same with 10 stalled clients alongside (5 that read nothing of a snapshot, 5 that sent half a
//    request): within 1.5 x the figure without them;
//  - GET /quien while a snapshot waits on a phone that reads nothing, < 5 ms;
//  - the whole snapshot reply, < 400 ms;
//  - apagar when idle, < 0.3 s.
// Each request is a fresh connection, as the app makes it; the reply is read until the server closes.
#include "comun/cinco_anios.h"
#include "comun/recolector.h"

#include "services/servidor_movil.h"
#include "store/acceso_conexion.h"
#include "store/database.h"
#include "store/reloj.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
namespace sm = servidor_movil;

namespace {

std::unique_ptr<cinco_anios::CopiaDeTrabajo> copia;
std::unique_ptr<Database> db;
std::unique_ptr<sm::ServidorMovil> servidor;
QString llave;
int serie = 0;

struct Contestacion {
    int estado = 0;
    std::string cuerpo{};
};

// A connection to the server with `bytes` sent; -1 when refused. `ventana`: a receive buffer that small.
int conectar_y_enviar(const std::string& bytes, int ventana = 0) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (ventana > 0) ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &ventana, sizeof ventana);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_port = htons(uint16_t(servidor->puerto()));
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
        ::close(s);
        return -1;
    }
    size_t enviado = 0;
    while (enviado < bytes.size()) {
        const ssize_t n = ::send(s, bytes.data() + enviado, bytes.size() - enviado, MSG_NOSIGNAL);
        if (n <= 0) break;
        enviado += size_t(n);
    }
    return s;
}

Contestacion pedir(const std::string& bytes) {
    Contestacion c;
    const int s = conectar_y_enviar(bytes);
    if (s < 0) return c;
    std::string r;
    std::vector<char> b(1 << 20);
    for (;;) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) break;
        const ssize_t n = ::recv(s, b.data(), b.size(), 0);
        if (n <= 0) break;
        r.append(b.data(), size_t(n));
    }
    ::close(s);
    const size_t fin = r.find("\r\n\r\n");
    if (r.rfind("HTTP/1.0 ", 0) != 0 || fin == std::string::npos) return c;
    c.estado = std::atoi(r.c_str() + 9);
    c.cuerpo = r.substr(fin + 4);
    return c;
}

std::string post(const char* ruta, const json& datos, const QString& tipo) {
    const std::string cuerpo = sm::envolver_con_llave(tipo, datos, llave).dump();
    return std::string("POST ") + ruta + " HTTP/1.0\r\nContent-Length: " + std::to_string(cuerpo.size()) + "\r\n\r\n" +
           cuerpo;
}

json abrir(const Contestacion& c) { return sm::abrir_con_llave(json::parse(c.cuerpo), llave); }

json cliente_nuevo(const std::string& uuid, int n) {
    return {{"uuid", uuid},
            {"tipo", "cliente_nuevo"},
            {"datos", {{"nombre", "Cliente por la red " + std::to_string(n)}, {"telefono", "66" + std::to_string(10000000 + n)}}}};
}

void BM_Quien(benchmark::State& state) {
    const std::string pedido = "GET /quien HTTP/1.0\r\n\r\n";
    int estado = 0;
    for (auto _ : state) estado = pedir(pedido).estado;
    state.counters["estado"] = estado;
}
BENCHMARK(BM_Quien)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly();

// The median of 200 deliveries, each of one new client, reported as the iteration's time.
void BM_BandejaDeUnaOperacion(benchmark::State& state) {
    int malas = 0;
    for (auto _ : state) {
        std::vector<double> tiempos;
        for (int i = 0; i < 200; ++i) {
            ++serie;
            const std::string pedido =
                post("/movil/bandeja",
                     {{"telefono", "Banco"}, {"usuario", "cajero2"},
                      {"operaciones", json::array({cliente_nuevo("red-uno-" + std::to_string(serie), serie)})}},
                     sm::TIPO_BANDEJA);
            const auto t0 = std::chrono::steady_clock::now();
            const Contestacion c = pedir(pedido);
            const auto t1 = std::chrono::steady_clock::now();
            if (c.estado != 200 || abrir(c)["procesadas"][0]["resultado"] != "aplicada") ++malas;
            tiempos.push_back(std::chrono::duration<double>(t1 - t0).count());
        }
        std::sort(tiempos.begin(), tiempos.end());
        state.SetIterationTime((tiempos[99] + tiempos[100]) / 2);
    }
    state.counters["no_aplicadas"] = malas;
}
BENCHMARK(BM_BandejaDeUnaOperacion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly();

// Clients that stall beside the phones: `sin_leer` ask for the snapshot and read nothing of it (the
// server's reply waits on them), `a_medias` send half of an inbox and stop. Closed when it goes.
struct Detenidos {
    std::vector<int> sockets;
    Detenidos(int sin_leer, int a_medias) {
        const std::string foto = post("/movil/foto", json::object(), sm::TIPO_PEDIDO);
        const int antes = servidor->respuestas_en_curso();
        for (int i = 0; i < sin_leer; ++i) sockets.push_back(conectar_y_enviar(foto, 4096));
        // Their snapshots built and sent as far as the sockets take them, before anything is timed.
        for (int i = 0; i < 60000 && servidor->respuestas_en_curso() < antes + sin_leer; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::string bandeja = post("/movil/bandeja",
                                         {{"telefono", "A medias"}, {"operaciones", json::array({cliente_nuevo("red-medias", 1)})}},
                                         sm::TIPO_BANDEJA);
        for (int i = 0; i < a_medias; ++i) sockets.push_back(conectar_y_enviar(bandeja.substr(0, bandeja.size() / 2)));
    }
    ~Detenidos() {
        for (int s : sockets)
            if (s >= 0) ::close(s);
    }
};

// 50 phones at once, 20 operations each: the first 10 of every phone's its own, the other 10 drawn from
// a pool of 100 that every phone may also send (a client entered on two phones that synced the same
// work). Time: until the last phone has its answer. With `detenidos`, 10 stalled clients alongside.
void cincuenta_telefonos(benchmark::State& state, bool detenidos) {
    int no_200 = 0;
    long distintas = 0, en_el_libro = 0, clientes_nuevos = 0, detenidos_en_curso = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int lote = ++serie;
        std::vector<std::string> pedidos;
        std::set<std::string> uuids;
        for (int t = 0; t < 50; ++t) {
            json ops = json::array();
            for (int i = 0; i < 10; ++i) {
                const std::string u = "red50-" + std::to_string(lote) + "-t" + std::to_string(t) + "-" + std::to_string(i);
                ops.push_back(cliente_nuevo(u, lote * 100000 + t * 100 + i));
                uuids.insert(u);
            }
            for (int i = 0; i < 10; ++i) {
                const int k = (t * 7 + i * 13) % 100;
                const std::string u = "red50-" + std::to_string(lote) + "-comun-" + std::to_string(k);
                ops.push_back(cliente_nuevo(u, lote * 100000 + 90000 + k));
                uuids.insert(u);
            }
            pedidos.push_back(post("/movil/bandeja",
                                   {{"telefono", "Tel " + std::to_string(t)}, {"usuario", "cajero3"}, {"operaciones", ops}},
                                   sm::TIPO_BANDEJA));
        }
        const qint64 clientes_antes =
            conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM clientes")).toLongLong();
        std::vector<int> estados(50, 0);
        std::unique_ptr<Detenidos> quietos = detenidos ? std::make_unique<Detenidos>(5, 5) : nullptr;
        state.ResumeTiming();
        std::vector<std::thread> telefonos;
        for (int t = 0; t < 50; ++t)
            telefonos.emplace_back([&, t] { estados[size_t(t)] = pedir(pedidos[size_t(t)]).estado; });
        for (auto& h : telefonos) h.join();
        state.PauseTiming();
        detenidos_en_curso = servidor->respuestas_en_curso();
        quietos.reset();
        no_200 = int(std::count_if(estados.begin(), estados.end(), [](int e) { return e != 200; }));
        distintas = long(uuids.size());
        en_el_libro = conexion_de(*db)
                          .escalar(QStringLiteral("SELECT COUNT(*) FROM movil_operaciones WHERE uuid LIKE ?"),
                                   {QStringLiteral("red50-%1-%").arg(lote)})
                          .toLongLong();
        clientes_nuevos =
            long(conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM clientes")).toLongLong() - clientes_antes);
        // The stalled ones gone before the next round.
        for (int i = 0; i < 60000 && servidor->conexiones_abiertas() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.ResumeTiming();
    }
    state.counters["no_200"] = no_200;
    state.counters["distintas"] = double(distintas);
    state.counters["en_el_libro"] = double(en_el_libro);
    state.counters["clientes_nuevos"] = double(clientes_nuevos);
    if (detenidos) state.counters["fotos_detenidas_al_final"] = double(detenidos_en_curso);
}

void BM_CincuentaTelefonos(benchmark::State& state) { cincuenta_telefonos(state, false); }
BENCHMARK(BM_CincuentaTelefonos)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly();

void BM_CincuentaTelefonosConDiezDetenidos(benchmark::State& state) { cincuenta_telefonos(state, true); }
BENCHMARK(BM_CincuentaTelefonosConDiezDetenidos)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly();

// GET /quien while a snapshot's reply waits on a phone that reads nothing of it.
void BM_QuienMientrasSeEnviaUnaFoto(benchmark::State& state) {
    auto quieto = std::make_unique<Detenidos>(1, 0);
    const std::string pedido = "GET /quien HTTP/1.0\r\n\r\n";
    int estado = 0;
    for (auto _ : state) estado = pedir(pedido).estado;
    state.counters["estado"] = estado;
    state.counters["foto_en_curso"] = servidor->respuestas_en_curso();
    quieto.reset();
    for (int i = 0; i < 60000 && servidor->conexiones_abiertas() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
BENCHMARK(BM_QuienMientrasSeEnviaUnaFoto)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly();

void BM_FotoPorLaRed(benchmark::State& state) {
    const std::string pedido = post("/movil/foto", json::object(), sm::TIPO_PEDIDO);
    size_t bytes = 0;
    int estado = 0;
    for (auto _ : state) {
        const Contestacion c = pedir(pedido);
        estado = c.estado;
        bytes = c.cuerpo.size();
    }
    state.counters["estado"] = estado;
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FotoPorLaRed)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly();

void BM_SinCambiosPorLaRed(benchmark::State& state) {
    const json foto = abrir(pedir(post("/movil/foto", json::object(), sm::TIPO_PEDIDO)));
    const std::string pedido = post("/movil/foto", {{"huella", foto["huella"]}}, sm::TIPO_PEDIDO);
    bool sin_cambios = false;
    for (auto _ : state) sin_cambios = abrir(pedir(pedido)).value("sin_cambios", false);
    state.counters["sin_cambios"] = sin_cambios ? 1 : 0;
}
BENCHMARK(BM_SinCambiosPorLaRed)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly();

// A server of its own, switched on and left idle a moment, then switched off.
void BM_ApagarOcioso(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        sm::ServidorMovil otro(*db, 0);
        otro.encender();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state.ResumeTiming();
        otro.apagar();
    }
}
BENCHMARK(BM_ApagarOcioso)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    reloj::fijar(QDateTime(cinco_anios::ultimo_dia(), QTime(12, 0)));
    copia = std::make_unique<cinco_anios::CopiaDeTrabajo>(QStringLiteral("bench_servidor_movil"));
    db = std::make_unique<Database>(copia->ruta());
    servidor = std::make_unique<sm::ServidorMovil>(*db, 0);
    servidor->encender();
    llave = sm::llave_de_sesion(sm::clave_de_vinculacion(*db));
    Recolector r;
    benchmark::RunSpecifiedBenchmarks(&r);
    const struct {
        const char* nombre;
        const char* que;
        double objetivo;
    } objetivos[] = {{"BM_Quien", "/quien", 5},
                     {"BM_BandejaDeUnaOperacion", "bandeja de 1 (mediana)", 20},
                     {"BM_CincuentaTelefonos", "50 telefonos x 20", 10000},
                     {"BM_CincuentaTelefonosConDiezDetenidos", "50 x 20 con 10 detenidos", 15000},
                     {"BM_QuienMientrasSeEnviaUnaFoto", "/quien con foto detenida", 5},
                     {"BM_FotoPorLaRed", "foto por la red", 400},
                     {"BM_SinCambiosPorLaRed", "sin_cambios por la red", 400},
                     {"BM_ApagarOcioso", "apagar ocioso", 300}};
    for (const auto& o : objetivos)
        std::printf("%-26s %9.2f ms  (objetivo < %.0f ms)\n", o.que, r.tiempo(o.nombre), o.objetivo);
    const double sin = r.tiempo("BM_CincuentaTelefonos"), con = r.tiempo("BM_CincuentaTelefonosConDiezDetenidos");
    std::printf("50 x 20 con 10 detenidos / sin ellos: %.2f  (objetivo <= 1.50)\n", sin > 0 ? con / sin : 0.0);
    std::printf("/quien con foto detenida / /quien solo: %.2f\n",
                r.tiempo("BM_Quien") > 0 ? r.tiempo("BM_QuienMientrasSeEnviaUnaFoto") / r.tiempo("BM_Quien") : 0.0);
    servidor.reset();
    db.reset();
    copia.reset();
    benchmark::Shutdown();
    return 0;
}
