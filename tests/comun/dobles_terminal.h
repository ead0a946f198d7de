/*
 * The base class runs an HTTP server on its own thread and sends every request through `atender`,
 * which records it, serves a forced answer if one is queued, and otherwise waits the general delay
 * and calls the derived class's `responder`. The derived classes keep orders or payments in maps
 * and move them along `serie` as the client polls, so a test decides how a payment ends by setting
 * that series. The mutex `m` is held while `responder` runs, and the counting methods take it as
 * well. The public settings are plain fields without a lock of their own, so they are to be set
 * before the requests they should affect.
 */
#pragma once
// Loopback doubles of the two card-terminal APIs, started by each test on 127.0.0.1 at a free port.
// They record every request and answer as the published APIs do: Mercado Pago requires X-Idempotency-Key
// on the order's creation and cancellation, replays an order for a repeated key, cancels only an order
// still "created" and answers errors as {"errors":[{code, message}]}; Stripe replays a PaymentIntent for
// the same Idempotency-Key and fields and refuses other fields; orders and reader actions walk a
// configurable series of states.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace dobles {

using Reloj = std::chrono::steady_clock;

// A copy of the request taken on arrival. httplib's header map ignores case in names, so the
// lookups do too.
struct Peticion {
    std::string metodo;
    std::string target;  // path and query exactly as sent
    std::string cuerpo;
    httplib::Headers cabeceras;
    // From a steady clock, so differences between two requests measure the client's polling
    // interval even if the system time changes.
    Reloj::time_point llegada;

    bool tiene(const char* nombre) const { return cabeceras.find(nombre) != cabeceras.end(); }
    // Gives an empty string both for a missing header and for one sent empty; `tiene` tells them
    // apart.
    std::string cabecera(const char* nombre) const {
        const auto it = cabeceras.find(nombre);
        return it == cabeceras.end() ? std::string() : it->second;
    }
};

// An answer given to the next request whatever it asks, before the double's own logic.
struct Forzada {
    int estado = 200;
    std::string cuerpo;
    std::string tipo = "application/json";
    // Waited for this answer alone, in place of the general delay of the double.
    int demora_ms = 0;
    bool cortada = false;  // announces the whole body, sends a piece and drops the connection
};

// Derived classes supply only `responder`. Their destructors must call `parar`, because a request
// served after the derived part is destroyed would reach members and a virtual method that no
// longer exist.
class Doble {
public:
    Doble() {
        // One handler for every path of the four methods, so a request to an unknown route is
        // recorded as well and gets its 404 from `responder`.
        const auto todo = [this](const httplib::Request& q, httplib::Response& r) { atender(q, r); };
        servidor.Get(".*", todo);
        servidor.Post(".*", todo);
        servidor.Patch(".*", todo);
        servidor.Delete(".*", todo);
        // The port is settled before the thread starts, so `raiz` is valid as soon as the
        // constructor returns.
        puerto = servidor.bind_to_any_port("127.0.0.1");
        hilo = std::thread([this] { servidor.listen_after_bind(); });
        while (!servidor.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    virtual ~Doble() { parar(); }
    void parar() {
        // Makes a second call harmless: the derived destructor stops the server first, and the
        // base destructor then finds the thread already joined.
        if (!hilo.joinable()) return;
        // The thread leaves `listen_after_bind` only after this, so the join must follow it.
        servidor.stop();
        hilo.join();
    }

    std::string raiz() const { return "http://127.0.0.1:" + std::to_string(puerto); }
    std::vector<Peticion> peticiones() {
        std::lock_guard l(m);
        return registro;
    }
    // Answers queue in order, each for one request: two calls cover the next two requests,
    // whatever their routes.
    void forzar(Forzada f) {
        std::lock_guard l(m);
        forzadas.push_back(std::move(f));
    }
    // Clears only the record of requests; orders, keys and queued answers stay.
    void olvidar() {
        std::lock_guard l(m);
        registro.clear();
    }
    // How long each answer waits (all of them), e.g. a slow poll.
    void demorar_todo(int ms) {
        std::lock_guard l(m);
        demora_ms = ms;
    }

    int puerto = 0;

protected:
    // Called with `m` held. An implementation must not lock it again, nor call methods such as
    // `pagadas` that do, since the mutex is not recursive.
    virtual void responder(const httplib::Request& q, httplib::Response& r) = 0;
    static void json(httplib::Response& r, int estado, const nlohmann::json& j) {
        r.status = estado;
        r.set_content(j.dump(), "application/json");
    }

    // Shared with the derived classes, which use it to protect their own maps when the test thread
    // asks.
    std::mutex m;

private:
    void atender(const httplib::Request& q, httplib::Response& r) {
        std::optional<Forzada> f;
        int demora = 0;
        {
            std::lock_guard l(m);
            // Recorded before any wait, so `llegada` is the arrival and a test can see a request
            // that is still unanswered.
            registro.push_back({q.method, q.target, q.body, q.headers, Reloj::now()});
            if (!forzadas.empty()) {
                f = forzadas.front();
                forzadas.pop_front();
            }
            demora = demora_ms;
        }
        // A forced answer skips `responder`, so the state does not move: a forced error on a
        // creation leaves no order behind.
        if (f) {
            if (f->demora_ms) std::this_thread::sleep_for(std::chrono::milliseconds(f->demora_ms));
            r.status = f->estado;
            if (f->cortada) {
                // Half the body, rounded down: for 25 bytes, 25 are announced and 12 are sent. The
                // piece is captured by value because the provider runs after this handler returns.
                const std::string pieza = f->cuerpo.substr(0, f->cuerpo.size() / 2);
                r.set_content_provider(f->cuerpo.size(), f->tipo, [pieza](size_t, size_t, httplib::DataSink& s) {
                    s.write(pieza.data(), pieza.size());
                    return false;
                });
            } else {
                r.set_content(f->cuerpo, f->tipo.c_str());
            }
            return;
        }
        // Slept before taking the lock, so other requests and the test's queries are not blocked
        // meanwhile.
        if (demora) std::this_thread::sleep_for(std::chrono::milliseconds(demora));
        std::lock_guard l(m);
        responder(q, r);
    }

    httplib::Server servidor;
    std::thread hilo;
    std::vector<Peticion> registro;
    std::deque<Forzada> forzadas;
    int demora_ms = 0;
};

// Mercado Pago orders: "created" at birth, then one step of `serie` per GET of the order ("none" drops
// the status). A repeated X-Idempotency-Key returns the order first made with it, as it is now; a key
// already spent on another request is refused. Only a "created" order can be cancelled through the API:
// once it reached the terminal it is cancelled there (`cancelar_en_la_terminal`).
class DobleMercadoPago : public Doble {
public:
    // With this default an order is "created" when made, "at_terminal" on the first GET and
    // "processed" on the second; later reads repeat the last state.
    std::vector<std::string> serie = {"at_terminal", "processed"};
    int estado_cancelar = 200;      // 200: the API's own rules; else the cancellation fails with this status
    int demora_tras_crear_ms = 0;   // the order is made, then the answer comes this late
    nlohmann::json terminales = nlohmann::json::array({{{"id", "PAX_A910__SMARTPOS1"}, {"operating_mode", "PDV"}}});

    // Stopped here, before the members its handlers use are gone.
    ~DobleMercadoPago() override { parar(); }
    std::string base() const { return raiz(); }
    // Counts orders actually made; repeating a creation with the same key does not raise it, which
    // is how a double charge would show.
    int ordenes() {
        std::lock_guard l(m);
        return static_cast<int>(por_id.size());
    }
    int pagadas() {
        std::lock_guard l(m);
        int n = 0;
        // Uses the flag set when the series reached "processed", not the current status.
        for (const auto& [id, o] : por_id) n += o.pagada ? 1 : 0;
        return n;
    }
    std::string estado_de(const std::string& id) {
        std::lock_guard l(m);
        const auto it = por_id.find(id);
        // An unknown id gives an empty string, and an order whose status was dropped gives "none".
        return it == por_id.end() ? std::string() : it->second.orden.value("status", std::string("none"));
    }
    // The cashier cancels on the device itself: the next read gives "canceled".
    void cancelar_en_la_terminal(const std::string& id) {
        std::lock_guard l(m);
        if (const auto it = por_id.find(id); it != por_id.end()) {
            it->second.orden["status"] = "canceled";
            // Moves past the end of the series so that no later step replaces the cancellation.
            it->second.paso = serie.size();
        }
    }
    // The error body of the orders API.
    static nlohmann::json errores(const std::string& codigo, const std::string& mensaje) {
        // The explicit `json::array` matters: nlohmann turns a braced list of key and value pairs
        // into an object, and here a list holding one object is needed.
        return {{"errors", nlohmann::json::array({{{"code", codigo}, {"message", mensaje}, {"details", nlohmann::json::array()}}})}};
    }

protected:
    struct Orden {
        nlohmann::json orden;
        // Index in `serie` of the step the next GET will take.
        size_t paso = 0;
        bool pagada = false;
    };

    void responder(const httplib::Request& q, httplib::Response& r) override {
        std::smatch g;
        // A named copy is needed because `g` keeps iterators into the matched string.
        const std::string ruta = q.path;
        if (q.method == "POST" && ruta == "/v1/orders") return crear(q, r);
        if (q.method == "GET" && std::regex_match(ruta, g, std::regex("/v1/orders/([^/]+)"))) {
            auto it = por_id.find(g[1]);
            if (it == por_id.end()) return json(r, 404, errores("order_not_found", "Order not found."));
            auto& o = it->second;
            const std::string fin = o.orden.value("status", std::string());
            // A final state stops the series even if steps remain. A dropped status reads as empty
            // here, so after "none" the next GET moves on.
            if (fin != "canceled" && fin != "processed" && fin != "failed" && fin != "expired" && o.paso < serie.size()) {
                const std::string s = serie[o.paso++];
                if (s == "none") o.orden.erase("status");
                else o.orden["status"] = s;
                if (s == "processed") o.pagada = true;
            }
            return json(r, 200, o.orden);
        }
        if (q.method == "POST" && std::regex_match(ruta, g, std::regex("/v1/orders/([^/]+)/cancel"))) {
            // Checked before the order is looked up, so a cancellation without a key gets 400 even
            // for an unknown order, and the key counts as used whatever follows.
            if (!clave_valida(q, r)) return;
            auto it = por_id.find(g[1]);
            if (it == por_id.end()) return json(r, 404, errores("order_not_found", "Order not found."));
            // The simulated failure leaves the order as it was, so it can still go on to be paid.
            if (estado_cancelar != 200)
                return json(r, estado_cancelar, errores("internal_error", "Internal server error. Please try again."));
            // With the default series a single GET is enough to get here: the order is then
            // "at_terminal" and the answer is 409.
            if (it->second.orden.value("status", std::string()) != "created")
                return json(r, 409, errores("cannot_cancel_order",
                                            "There is a conflict trying to cancel the order due to its current status. "
                                            "Orders can only be cancelled via API when status=created; an order at the "
                                            "terminal is cancelled from the terminal."));
            it->second.orden["status"] = "canceled";
            return json(r, 200, it->second.orden);
        }
        if (q.method == "GET" && ruta == "/terminals/v1/list")
            return json(r, 200, {{"data", {{"terminals", terminales}}}, {"paging", {{"total", terminales.size()}}}});
        if (q.method == "PATCH" && ruta == "/terminals/v1/setup") {
            // Parsed without exceptions: a valid body is echoed back, and an unreadable one is
            // answered with an empty object.
            const auto j = nlohmann::json::parse(q.body, nullptr, false);
            return json(r, 200, j.is_discarded() ? nlohmann::json::object() : j);
        }
        json(r, 404, {{"message", "route not found"}});
    }

private:
    // The calls that move money require the key, and a key serves one request only.
    bool clave_valida(const httplib::Request& q, httplib::Response& r) {
        const std::string clave = q.get_header_value("X-Idempotency-Key");
        if (clave.empty()) {
            json(r, 400, errores("empty_required_header",
                                 "The 'X-Idempotency-Key' header is required and was not sent. Make the request again including it."));
            return false;
        }
        // `emplace` inserts only a new key and otherwise returns the stored entry. A key first
        // sent to /v1/orders passes there again, but gets 409 on /v1/orders/ORD1001/cancel.
        const auto [it, nueva] = usos_de_clave.emplace(clave, q.path);
        if (!nueva && it->second != q.path) {
            json(r, 409, errores("idempotency_key_already_used", "The value sent as the idempotency header has already been used."));
            return false;
        }
        return true;
    }

    void crear(const httplib::Request& q, httplib::Response& r) {
        if (!clave_valida(q, r)) return;
        const std::string clave = q.get_header_value("X-Idempotency-Key");
        // A repeated key is answered with 200 instead of 201 and with the order in its present
        // state; the new body is not looked at.
        if (const auto it = por_clave.find(clave); it != por_clave.end())
            return json(r, 200, por_id[it->second].orden);
        auto pedido = nlohmann::json::parse(q.body, nullptr, false);
        if (pedido.is_discarded() || !pedido.is_object()) return json(r, 400, errores("json_syntax_error", "Invalid JSON."));
        // The first id is ORD1001. Orders are never erased, so the size grows with each one and
        // ids do not repeat.
        const std::string id = "ORD" + std::to_string(1000 + por_id.size() + 1);
        // The order is the client's own body, so its fields come back in every answer; `id` and
        // `status` replace any that it sent.
        pedido["id"] = id;
        pedido["status"] = "created";
        por_id[id] = {pedido};
        por_clave[clave] = id;
        if (demora_tras_crear_ms) {
            const int d = demora_tras_crear_ms;
            // `atender` holds the lock through a guard, so it is released just for the sleep and
            // must be taken again before returning. Meanwhile the order exists already, and a
            // client that timed out can retry with the same key and find it.
            m.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(d));
            m.lock();
        }
        // Read from the map again, so a change made during the sleep appears in the answer.
        json(r, 201, por_id[id].orden);
    }

    std::map<std::string, Orden> por_id;
    std::map<std::string, std::string> por_clave;
    std::map<std::string, std::string> usos_de_clave;  // key -> the path it was first sent to
};

// Stripe Terminal with one reader "tmr_caja". The reader's action walks `serie` one step per GET of the
// reader after a hand-over: "in_progress", "succeeded", "failed:<message>", "ninguna" (no action), "otra"
// (an action on another PaymentIntent).
class DobleStripe : public Doble {
public:
    // With this default, the first GET after the hand-over still shows "in_progress" and the
    // second "succeeded".
    std::vector<std::string> serie = {"in_progress", "succeeded"};
    int estado_cancelar = 200;
    int entregas_fallidas = 0;  // this many hand-overs to the reader are refused as busy
    std::string reader = "tmr_caja";

    ~DobleStripe() override { parar(); }
    std::string base() const { return raiz() + "/v1"; }
    int payment_intents() {
        std::lock_guard l(m);
        return static_cast<int>(pis.size());
    }
    int pagadas() {
        std::lock_guard l(m);
        int n = 0;
        // A payment counts once its own status is "succeeded", which `avanzar` sets together with
        // the reader's action.
        for (const auto& [id, p] : pis) n += p.value("status", std::string()) == "succeeded" ? 1 : 0;
        return n;
    }
    int locations() {
        std::lock_guard l(m);
        return static_cast<int>(ubicaciones.size());
    }

protected:
    void responder(const httplib::Request& q, httplib::Response& r) override {
        std::smatch g;
        const std::string ruta = q.path;
        if (q.method == "POST" && ruta == "/v1/payment_intents") return crear_pi(q, r);
        // The action is optional; without it the second group is empty, and so is `accion`. The
        // plain list of readers does not match and is served further down.
        if (std::regex_match(ruta, g, std::regex("/v1/terminal/readers/([^/]+)(/[a-z_]+)?"))) {
            if (g[1] != reader) return error(r, 404, "No such reader: '" + g[1].str() + "'");
            const std::string accion = g[2];
            if (q.method == "POST" && accion == "/process_payment_intent") {
                const std::string pi = q.get_param_value("payment_intent");
                // Comes before the busy check, so a wrong payment does not use up one of the
                // planned refusals.
                if (!pis.count(pi)) return error(r, 400, "No such payment_intent: '" + pi + "'");
                if (entregas_fallidas > 0) {
                    --entregas_fallidas;
                    return error(r, 409, "Reader is currently busy processing another request.", "invalid_request_error");
                }
                actual_pi = pi;
                // Each accepted hand-over starts the series again, so a second attempt with the
                // same or another payment walks all its steps.
                paso = 0;
                accion_lector = {{"type", "process_payment_intent"},
                                 {"status", "in_progress"},
                                 {"process_payment_intent", {{"payment_intent", pi}}}};
                return json(r, 200, lector());
            }
            if (q.method == "POST" && accion == "/cancel_action") {
                // A refused cancellation leaves the reader's action untouched.
                if (estado_cancelar != 200) return error(r, estado_cancelar, "This reader is currently busy.");
                accion_lector = nullptr;
                return json(r, 200, lector());
            }
            if (q.method == "GET" && accion.empty()) {
                // Before the first hand-over there is no payment to move, so the reader shows no
                // action. When the series is used up, the last action keeps being returned.
                if (!actual_pi.empty() && paso < serie.size()) avanzar(serie[paso++]);
                return json(r, 200, lector());
            }
        }
        if (q.method == "GET" && ruta == "/v1/terminal/readers")
            return json(r, 200, {{"object", "list"}, {"data", nlohmann::json::array({lector()})}});
        if (q.method == "GET" && ruta == "/v1/terminal/locations") {
            // Built as an array from the start so that no locations gives an empty list and not
            // null.
            auto l = nlohmann::json::array();
            for (const auto& u : ubicaciones) l.push_back(u);
            return json(r, 200, {{"object", "list"}, {"data", l}});
        }
        if (q.method == "POST" && ruta == "/v1/terminal/locations") {
            nlohmann::json u = {{"id", "tml_" + std::to_string(ubicaciones.size() + 1)},
                                {"object", "terminal.location"},
                                {"display_name", q.get_param_value("display_name")}};
            ubicaciones.push_back(u);
            return json(r, 200, u);
        }
        if (q.method == "GET" && std::regex_match(ruta, g, std::regex("/v1/payment_intents/([^/]+)"))) {
            const auto it = pis.find(g[1]);
            if (it == pis.end()) return error(r, 404, "No such payment_intent");
            return json(r, 200, it->second);
        }
        error(r, 404, "Unrecognized request URL");
    }

private:
    static void error(httplib::Response& r, int estado, const std::string& mensaje,
                      const std::string& tipo = "invalid_request_error") {
        json(r, estado, {{"error", {{"message", mensaje}, {"type", tipo}}}});
    }

    nlohmann::json lector() const {
        return {{"id", reader}, {"object", "terminal.reader"}, {"label", "Caja"}, {"action", accion_lector}};
    }

    // Runs under the lock taken in `atender` and expects `actual_pi` to be set.
    void avanzar(const std::string& paso_serie) {
        if (paso_serie == "ninguna") {
            accion_lector = nullptr;
        } else if (paso_serie == "otra") {
            // The foreign id is not in `pis`, so this success marks no payment as paid: the client
            // has to notice that the action is not its own.
            accion_lector = {{"type", "process_payment_intent"},
                             {"status", "succeeded"},
                             {"process_payment_intent", {{"payment_intent", "pi_de_otra_caja"}}}};
        } else {
            // After "ninguna" or "otra" the action for the current payment is built again, so a
            // series such as "otra", "succeeded" still ends with this payment paid.
            if (accion_lector.is_null() || accion_lector["process_payment_intent"]["payment_intent"] != actual_pi)
                accion_lector = {{"type", "process_payment_intent"},
                                 {"process_payment_intent", {{"payment_intent", actual_pi}}}};
            // Finding the prefix at position 0 means the step starts with it. Its 7 characters are
            // then cut: "failed:Sin fondos" leaves "Sin fondos" as the message.
            if (paso_serie.rfind("failed:", 0) == 0) {
                accion_lector["status"] = "failed";
                accion_lector["failure_message"] = paso_serie.substr(7);
            } else {
                accion_lector["status"] = paso_serie;
                // The payment changes in the same step as the reader, so both routes agree; after
                // a failure it keeps its earlier status.
                if (paso_serie == "succeeded") pis[actual_pi]["status"] = "succeeded";
            }
        }
    }

    void crear_pi(const httplib::Request& q, httplib::Response& r) {
        const std::string clave = q.get_header_value("Idempotency-Key");
        // Without a key nothing is looked up or remembered, so every such request makes a new
        // payment.
        if (const auto it = por_clave.find(clave); !clave.empty() && it != por_clave.end()) {
            // Compares the raw form text, so the same fields in another order count as different.
            if (it->second.first != q.body)
                return error(r, 400,
                             "Keys for idempotent requests can only be used with the same parameters they were first "
                             "used with.",
                             "idempotency_error");
            r.status = 200;
            // Replays the text of the first answer, so it still shows the initial status even if
            // the payment has succeeded since.
            r.set_content(it->second.second, "application/json");
            r.set_header("Idempotent-Replayed", "true");
            return;
        }
        const std::string id = "pi_" + std::to_string(3000 + pis.size() + 1);
        // The first id is pi_3001. A missing amount is read as "0" because `stoll` throws on an
        // empty string.
        nlohmann::json pi = {{"id", id},
                             {"object", "payment_intent"},
                             {"amount", std::stoll(q.get_param_value("amount").empty() ? "0" : q.get_param_value("amount"))},
                             {"currency", q.get_param_value("currency")},
                             {"status", "requires_payment_method"},
                             {"client_secret", id + "_secret_abc"}};
        pis[id] = pi;
        if (!clave.empty()) por_clave[clave] = {q.body, pi.dump()};
        json(r, 200, pi);
    }

    std::map<std::string, nlohmann::json> pis;
    // Key, then the body first sent with it and the answer that was given.
    std::map<std::string, std::pair<std::string, std::string>> por_clave;
    std::vector<nlohmann::json> ubicaciones;
    nlohmann::json accion_lector = nullptr;
    std::string actual_pi;
    size_t paso = 0;
};

// A port on 127.0.0.1 that nothing listens on: bound, read, and closed again.
inline int puerto_cerrado() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one at the bind; `getsockname` then
    // writes the chosen port into this same structure.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &largo);
    ::close(s);
    // The port is stored in network byte order: 8080 read directly on a little-endian machine
    // would be 36895. Nothing reserves it after the close, so it is to be used at once.
    return ntohs(a.sin_port);
}

}  // namespace dobles
