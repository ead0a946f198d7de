/*
 * Calls the Mercado Pago and Stripe terminal clients against local doubles and checks both ends of
 * each exchange: the exact request that goes out and the result that comes back. The fixture owns
 * one double per service; a test builds an account that points at the double's base address, calls
 * the client, then reads the result, the recorded requests or the double's own counters. Where a
 * test needs a particular answer, it hands it to forzar before the call. Further tests go without
 * the doubles: form flattening on its own, and a real TLS server with an untrusted certificate.
 */
#include "comun/dobles_terminal.h"
#include "services/terminal_mercadopago.h"
#include "services/terminal_stripe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace mp = terminal_mercadopago;
namespace st = terminal_stripe;

namespace {

// Goes out as a Bearer token, and NingunSecretoEnLosTextos looks for this same text being masked
// in an error.
const QString TOKEN = QStringLiteral("APP_USR-token-secreto-123");
// Goes out as the user name of Basic authentication, so PeticionesExactas has to encode it with a
// colon and no password after it.
const QString SK = QStringLiteral("sk_test_secreta_456");

// The third field limits how long a call may take. The default of 20 leaves ample room for a local
// double; EsperaAgotada passes 1, which is shorter than the 2500 ms delay it asks for.
CuentaApi cuenta(const std::string& base, const QString& secreto, long espera = 20) {
    return {secreto, QString::fromStdString(base), espera};
}

// UTF-8 std::string, the form in which gtest can print a QString and in which the doubles'
// requests are compared.
std::string s(const QString& t) { return t.toStdString(); }

}  // namespace

// gtest builds a new fixture for each test, so recorded requests, stored orders and forced answers
// never pass from one test to the next. Within one test they do accumulate, which is why some
// tests depend on the order of their calls.
class Terminales : public ::testing::Test {
protected:
    CuentaApi cmp(long espera = 20) const { return cuenta(dmp.base(), TOKEN, espera); }
    CuentaApi cst(long espera = 20) const { return cuenta(dst.base(), SK, espera); }
    // Gives an empty request when nothing was recorded, so a call that sent nothing fails the
    // comparisons instead of reading back() of an empty list. It returns a copy, which stays valid
    // after the double forgets its requests.
    dobles::Peticion ultima(dobles::Doble& d) {
        const auto p = d.peticiones();
        return p.empty() ? dobles::Peticion{} : p.back();
    }
    dobles::DobleMercadoPago dmp;
    dobles::DobleStripe dst;
};

// One row per client function and variant, each compared as literal text. Field order, number
// format and escaping are therefore all part of what is fixed here: a change that only reorders
// the body's fields breaks a row.
TEST_F(Terminales, PeticionesExactas) {
    const std::string bearer = "Bearer " + s(TOKEN);
    // The colon belongs inside the encoded text: Basic authentication encodes user:password, and
    // here the password is empty.
    const std::string basic = "Basic " + QByteArray(s(SK + ":").c_str()).toBase64().toStdString();
    const std::string json = "application/json", form = "application/x-www-form-urlencoded";
    // llamar is a closure and not a stored result, because the call must run inside the loop,
    // after the double has forgotten the previous row's requests.
    struct Caso {
        const char* nombre;
        bool stripe;
        std::function<void()> llamar;
        const char* metodo;
        const char* target;
        const char* cuerpo;
        const char* tipo;  // "" means no Content-Type at all
        const char* clave;  // "" means no idempotency header, "*" a fresh UUID
    };
    const Caso casos[] = {
        {"crear orden", false,
         [&] { mp::crear_cobro(cmp(), "PAX1", 150, {.external_reference = "ref-1", .descripcion = "Baño y corte", .clave_idempotencia = "k-1"}); },
         "POST", "/v1/orders",
         R"({"type":"point","external_reference":"ref-1","expiration_time":"PT16M","transactions":{"payments":[{"amount":"150.00"}]},)"
         R"("config":{"point":{"terminal_id":"PAX1","print_on_terminal":"no_ticket"}},"description":"Ba\u00f1o y corte"})",
         "application/json", "k-1"},
        {"consultar orden", false, [&] { mp::consultar_cobro(cmp(), "ORD1"); }, "GET", "/v1/orders/ORD1", "", "application/json", ""},
        {"cancelar orden", false, [&] { mp::cancelar_cobro(cmp(), "ORD1"); }, "POST", "/v1/orders/ORD1/cancel", "", "application/json", "*"},
        {"id con ruta", false, [&] { mp::consultar_cobro(cmp(), "../x?y"); }, "GET", "/v1/orders/%2E%2E%2Fx%3Fy", "", "application/json", ""},
        {"terminales", false, [&] { mp::listar_terminales(cmp()); }, "GET", "/terminals/v1/list?limit=50&offset=0", "", "application/json", ""},
        {"terminales filtradas", false, [&] { mp::listar_terminales(cmp(), "Sucursal 1", "P&2"); }, "GET",
         "/terminals/v1/list?limit=50&offset=0&store_id=Sucursal+1&pos_id=P%262", "", "application/json", ""},
        {"modo pdv", false, [&] { mp::poner_terminal_en_modo_pdv(cmp(), "PAX1"); }, "PATCH", "/terminals/v1/setup",
         R"({"terminals":[{"id":"PAX1","operating_mode":"PDV"}]})", "application/json", ""},
        {"payment intent", true,
         [&] { st::crear_payment_intent(cst(), 50, "mxn", {.descripcion = "Venta de 2 producto(s)", .clave_idempotencia = "k-2"}); },
         "POST", "/v1/payment_intents",
         "amount=5000&currency=mxn&payment_method_types%5B%5D=card_present&capture_method=automatic&description=Venta+de+2+producto%28s%29",
         "application/x-www-form-urlencoded", "k-2"},
        {"medio centavo par", true, [&] { st::crear_payment_intent(cst(), 0.125); }, "POST", "/v1/payment_intents",
         "amount=12&currency=mxn&payment_method_types%5B%5D=card_present&capture_method=automatic&description=Venta+Kelmora",
         "application/x-www-form-urlencoded", ""},
        {"al lector", true, [&] { st::enviar_cobro_a_reader(cst(), "tmr_caja", "pi_1"); }, "POST",
         "/v1/terminal/readers/tmr_caja/process_payment_intent", "payment_intent=pi_1", "application/x-www-form-urlencoded", ""},
        {"consultar lector", true, [&] { st::consultar_reader(cst(), "tmr_caja"); }, "GET", "/v1/terminal/readers/tmr_caja", "", "", ""},
        {"lector con ruta", true, [&] { st::consultar_reader(cst(), "../x?y"); }, "GET", "/v1/terminal/readers/%2E%2E%2Fx%3Fy", "", "", ""},
        {"cancelar accion", true, [&] { st::cancelar_accion_reader(cst(), "tmr_caja"); }, "POST",
         "/v1/terminal/readers/tmr_caja/cancel_action", "", "application/x-www-form-urlencoded", ""},
        {"lectores de una ubicacion", true, [&] { st::listar_readers(cst(), "tml_1"); }, "GET", "/v1/terminal/readers?location=tml_1", "", "", ""},
        {"lectores", true, [&] { st::listar_readers(cst()); }, "GET", "/v1/terminal/readers", "", "", ""},
        {"ubicaciones", true, [&] { st::listar_locations(cst()); }, "GET", "/v1/terminal/locations", "", "", ""},
        {"nueva ubicacion", true, [&] { st::crear_location(cst(), "Clínica Ñ", "Av. 1 #2", "CDMX", "CDMX", "01000"); }, "POST",
         "/v1/terminal/locations",
         "display_name=Cl%C3%ADnica+%C3%91&address%5Bline1%5D=Av.+1+%232&address%5Bcity%5D=CDMX&address%5Bstate%5D=CDMX"
         "&address%5Bpostal_code%5D=01000&address%5Bcountry%5D=MX",
         "application/x-www-form-urlencoded", ""},
        {"registrar lector", true, [&] { st::registrar_reader(cst(), "simulated-wpe", "tml_1"); }, "POST", "/v1/terminal/readers",
         "registration_code=simulated-wpe&location=tml_1&label=Caja", "application/x-www-form-urlencoded", ""},
        {"consultar payment intent", true, [&] { st::consultar_payment_intent(cst(), "pi_1"); }, "GET", "/v1/payment_intents/pi_1", "", "", ""},
    };
    for (const auto& c : casos) {
        // The cast gives the conditional a common type; the two doubles are different classes, and
        // without it the expression would not compile.
        dobles::Doble& d = c.stripe ? static_cast<dobles::Doble&>(dst) : dmp;
        // Clears what earlier rows left behind, so the count of one below belongs to this row
        // alone.
        d.olvidar();
        c.llamar();
        const auto p = ultima(d);
        SCOPED_TRACE(c.nombre);
        // Exactly one request: a silent retry or a preliminary lookup would fail here even if the
        // last request were right.
        EXPECT_EQ(d.peticiones().size(), 1u);
        EXPECT_EQ(p.metodo, c.metodo);
        EXPECT_EQ(p.target, c.target);
        EXPECT_EQ(p.cuerpo, c.cuerpo);
        EXPECT_EQ(p.cabecera("Authorization"), c.stripe ? basic : bearer);
        // Presence is checked apart from the value, because cabecera gives an empty text for a
        // missing header too. The Stripe GET rows expect none, while the Mercado Pago GET rows do
        // carry one.
        EXPECT_EQ(p.tiene("Content-Type"), *c.tipo != 0);
        EXPECT_EQ(p.cabecera("Content-Type"), c.tipo);
        // The key is random, so only its length can be checked: 32 hexadecimal digits and 4
        // hyphens make 36.
        if (std::string(c.clave) == "*")
            EXPECT_EQ(p.cabecera("X-Idempotency-Key").size(), 36u);
        else
            EXPECT_EQ(p.cabecera(c.stripe ? "Idempotency-Key" : "X-Idempotency-Key"), c.clave);
    }
    // Exact halves round to the even neighbour: 0.375 gives 37.5 and goes up to 38, 0.125 gives
    // 12.5 and goes down to 12. Both fractions are exact in binary, so these are true ties.
    EXPECT_EQ(st::a_centavos(0.375), 38);
    EXPECT_EQ(st::a_centavos(0.125), 12);
    EXPECT_EQ(st::a_centavos(50), 5000);
    EXPECT_EQ(st::a_centavos(19.99), 1999);  // 1998.9999... in binary: the nearest integer
}

// What makes two charges the same charge. With no key from the caller each call is a new one; with
// a repeated key the service answers with what it already created, or refuses if the parameters
// changed.
TEST_F(Terminales, ClavesYReferenciasDeLasOrdenes) {
    // Two identical calls without a key: same terminal and same amount, yet they must stay two
    // orders.
    mp::crear_cobro(cmp(), "PAX1", 100);
    mp::crear_cobro(cmp(), "PAX1", 100);
    const auto a = mp::crear_cobro(cmp(), "PAX1", 100, {.clave_idempotencia = "misma"});
    const auto b = mp::crear_cobro(cmp(), "PAX1", 100, {.clave_idempotencia = "misma"});
    const auto p = dmp.peticiones();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_NE(p[0].cabecera("X-Idempotency-Key"), p[1].cabecera("X-Idempotency-Key"));
    EXPECT_EQ(p[0].cabecera("X-Idempotency-Key").size(), 36u);
    // Reads the reference from the body that was sent, since the call's result is not what is
    // under test here.
    const auto ref = [&](int i) { return nlohmann::json::parse(p[i].cuerpo)["external_reference"]; };
    EXPECT_NE(ref(0), ref(1));
    // A reference the caller leaves out is generated on each call, even under a repeated key. The
    // two bodies thus differ, and the double still joins them by the key.
    EXPECT_NE(ref(2), ref(3));
    // The repetition is recognised: one order for the two calls with one key.
    EXPECT_EQ(a.datos.value("id"), b.datos.value("id"));
    // Four requests but three orders: one for each call without a key, and one shared by the two
    // calls with "misma".
    EXPECT_EQ(dmp.ordenes(), 3);

    const auto pi1 = st::crear_payment_intent(cst(), 500, "mxn", {.clave_idempotencia = "k"});
    const auto pi2 = st::crear_payment_intent(cst(), 500, "mxn", {.clave_idempotencia = "k"});
    // Same key with 450 in place of 500: the refusal must reach the caller in the service's own
    // words.
    const auto otro = st::crear_payment_intent(cst(), 450, "mxn", {.clave_idempotencia = "k"});
    // Stops here on a failure, because two failed results would both lack an id and the comparison
    // below would pass for nothing.
    ASSERT_TRUE(pi1.exito && pi2.exito);
    EXPECT_EQ(pi1.datos.value("id"), pi2.datos.value("id"));
    EXPECT_FALSE(otro.exito);
    EXPECT_EQ(otro.error(), "Keys for idempotent requests can only be used with the same parameters they were first used with.");
    // Still one: the repetition reused the first intent and the refused call created none.
    EXPECT_EQ(dst.payment_intents(), 1);
}

// How an error answer is reduced to one readable text, falling back step by step until something
// can be shown.
TEST_F(Terminales, TextosDeError) {
    struct Caso {
        bool stripe;
        int estado;
        std::string cuerpo;
        const char* texto;
    };
    // Mercado Pago: a non-empty message wins, then error, then the whole object, written with its
    // keys sorted; a message that is itself an object is written as JSON. Stripe: error.message,
    // then the error object, and a missing error counts as an empty one, so {"status":"x"} gives
    // "{}" and not the body. Whatever is not a JSON object, or not valid UTF-8, leaves only the
    // status: "Error HTTP 502". The row with \xff is an ordinary literal because a raw string
    // would keep the backslash as text.
    const Caso casos[] = {
        {false, 400, R"({"message":"invalid terminal","error":"bad_request"})", "invalid terminal"},
        {false, 401, R"({"message":"","error":"unauthorized"})", "unauthorized"},
        {false, 409, R"({"message":null,"error":"","status":409})", R"({"error":"","message":null,"status":409})"},
        {false, 400, R"({"message":{"code":7}})", R"({"code":7})"},
        {false, 400, R"({"message":"<b>terminal</b> ocupada"})", "<b>terminal</b> ocupada"},
        {false, 404, "<html><body>Not found</body></html>", "Error HTTP 404"},
        {false, 500, "[1,2]", "Error HTTP 500"},
        {false, 502, "", "Error HTTP 502"},
        {false, 400, "{\"message\":\"\xff\"}", "Error HTTP 400"},
        {false, 302, "", "Error HTTP 302"},
        {true, 402, R"({"error":{"message":"Your card was declined.","type":"card_error"}})", "Your card was declined."},
        {true, 400, R"({"error":{"message":"","type":"invalid_request_error"}})", R"({"message":"","type":"invalid_request_error"})"},
        {true, 400, "{}", "{}"},
        {true, 401, R"({"status":"x"})", "{}"},
        {true, 400, R"({"error":"boom"})", "Error HTTP 400"},
        {true, 500, "Internal error", "Error HTTP 500"},
        {true, 400, "[{\"error\":{}}]", "Error HTTP 400"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cuerpo);
        // The comma operator forces the answer before the call runs, in a single expression, so
        // that r can be const.
        const auto r = c.stripe ? (dst.forzar({c.estado, c.cuerpo}), st::consultar_reader(cst(), "tmr_caja"))
                                : (dmp.forzar({c.estado, c.cuerpo}), mp::consultar_cobro(cmp(), "ORD1"));
        EXPECT_FALSE(r.exito);
        // A failure carries the error text and nothing else; fields of the error body do not leak
        // into datos.
        EXPECT_EQ(r.datos.keys(), QStringList{"error"});
        EXPECT_EQ(r.error(), QString::fromUtf8(c.texto));
    }
}

// Answers that arrive but cannot be used. Even with status 200 they must come back as failures
// with a text, never as a success with missing data.
TEST_F(Terminales, RespuestasQueNoSeEntienden) {
    // A fragment to look for, since parser messages are too detailed to fix whole. An empty
    // fragment matches any text.
    struct Caso {
        dobles::Forzada f;
        const char* contiene;
    };
    // Size is judged before status: the 2 MiB body with a 500 is reported as too large, not as an
    // HTTP error. In the cut answer, "processed" comes well before the 4000 characters of filler,
    // so a client that read the partial body could take the order for paid.
    const Caso casos[] = {
        {{200, "<html>hola</html>"}, "parse_error"},
        {{200, "{\"id\":\"\xff\xfe\"}"}, "UTF-8"},
        {{200, "[1,2,3]"}, "La respuesta de Mercado Pago no es un objeto JSON."},
        {{200, "\"texto\""}, "La respuesta de Mercado Pago no es un objeto JSON."},
        {{200, std::string(2 * 1024 * 1024, ' ')}, "La respuesta es demasiado grande."},
        {{500, "{\"message\":\"" + std::string(2 * 1024 * 1024, 'x') + "\"}"}, "La respuesta es demasiado grande."},
        {{.estado = 200, .cuerpo = R"({"id":"ORD1","status":"processed","mucho":")" + std::string(4000, 'x') + "\"}", .cortada = true}, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.contiene);
        dmp.forzar(c.f);
        const auto r = mp::consultar_cobro(cmp(), "ORD1");
        EXPECT_FALSE(r.exito);
        // Gives the cut answer's row its force, because its empty fragment would accept an empty
        // error too.
        EXPECT_FALSE(r.error().isEmpty());
        EXPECT_TRUE(r.error().contains(QString::fromUtf8(c.contiene))) << s(r.error());
    }
    // An empty body on a success is an empty answer.
    dmp.forzar({200, ""});
    // A success without data: the caller finds no status in it and cannot conclude from datos that
    // the order was cancelled.
    const auto vacia = mp::cancelar_cobro(cmp(), "ORD1");
    EXPECT_TRUE(vacia.exito);
    EXPECT_TRUE(vacia.datos.isEmpty());
}

// The orders API cancels only a "created" order, requires X-Idempotency-Key on the cancellation as on
// the creation, and a key serves one request: each cancellation goes with a fresh key, and a refusal for
// the order's state is told apart from any other failure.
TEST_F(Terminales, CancelarUnaOrden) {
    // A new order nobody has queried yet is still "created", so this cancellation is accepted.
    const auto orden = mp::crear_cobro(cmp(), "PAX1", 10);
    const QString id = orden.datos.value("id").toString();
    const auto cancelada = mp::cancelar_cobro(cmp(), id);
    EXPECT_TRUE(cancelada.exito) << s(cancelada.error());
    EXPECT_EQ(cancelada.datos.value("status"), "canceled");
    // The predicate is about refusals; on a success it must answer false, not merely be left
    // unasked.
    EXPECT_FALSE(mp::cancelacion_rehusada_por_estado(cancelada));

    const auto otra = mp::crear_cobro(cmp(), "PAX1", 20);
    // Sets the state the double reports next. The query that follows is made for its effect on the
    // order, and its result is dropped.
    dmp.serie = {"at_terminal"};
    mp::consultar_cobro(cmp(), otra.datos.value("id").toString());
    const auto rehusada = mp::cancelar_cobro(cmp(), otra.datos.value("id").toString());
    EXPECT_FALSE(rehusada.exito);
    EXPECT_TRUE(mp::cancelacion_rehusada_por_estado(rehusada));
    EXPECT_TRUE(rehusada.error().startsWith("There is a conflict trying to cancel the order")) << s(rehusada.error());
    // A refused cancellation leaves the order where it was, so the terminal can still charge it.
    EXPECT_EQ(dmp.estado_de(otra.datos.value("id").toString().toStdString()), "at_terminal");

    // Now the cancellation itself breaks with a server error. The order's state is unchanged from
    // the refusal above, so only the kind of answer can make the predicate say false.
    dmp.estado_cancelar = 500;
    const auto caida = mp::cancelar_cobro(cmp(), otra.datos.value("id").toString());
    EXPECT_FALSE(caida.exito);
    EXPECT_FALSE(mp::cancelacion_rehusada_por_estado(caida));

    // Keys of the cancellations alone, picked by the "/cancel" ending of 7 characters. The size
    // check comes first because size() - 7 on a shorter target would wrap around and compare would
    // throw.
    std::vector<std::string> claves;
    for (const auto& p : dmp.peticiones())
        if (p.target.size() > 7 && p.target.compare(p.target.size() - 7, 7, "/cancel") == 0) claves.push_back(p.cabecera("X-Idempotency-Key"));
    // One accepted, one refused and one failed. The last two are for the same order, so even a
    // retry of one cancellation takes a new key.
    ASSERT_EQ(claves.size(), 3u);
    EXPECT_EQ(claves[0].size(), 36u);
    EXPECT_NE(claves[0], claves[1]);
    EXPECT_NE(claves[1], claves[2]);
}

// The errors-array form of a failure: each entry gives its message, or its code when the message
// is empty, and several are joined with "; ". An empty array gives nothing to show, so the whole
// body is used.
TEST_F(Terminales, ErroresDeLasOrdenesEnSuForma) {
    const struct {
        std::string cuerpo;
        const char* texto;
    } casos[] = {
        {R"({"errors":[{"code":"empty_required_header","message":"The 'X-Idempotency-Key' header is required.","details":[]}]})",
         "The 'X-Idempotency-Key' header is required."},
        {R"({"errors":[{"code":"order_not_found","message":""}]})", "order_not_found"},
        {R"({"errors":[{"code":"a","message":"uno"},{"code":"b","message":"dos"}]})", "uno; dos"},
        {R"({"errors":[]})", R"({"errors":[]})"},
    };
    for (const auto& c : casos) {
        dmp.forzar({400, c.cuerpo});
        const auto r = mp::consultar_cobro(cmp(), "ORD1");
        EXPECT_EQ(r.error(), QString::fromUtf8(c.texto)) << c.cuerpo;
    }
}

// Failures before any answer, then addresses the clients refuse to use at all.
TEST_F(Terminales, SinConexion) {
    const QString cerrado = QStringLiteral("http://127.0.0.1:%1").arg(dobles::puerto_cerrado());
    // TLS spoken to the double's plain HTTP port: the TCP connection opens but the handshake
    // fails, and that too must read as a failure to connect.
    const QString https_plano = QString::fromStdString("https://127.0.0.1:" + std::to_string(dst.puerto) + "/v1");
    const struct {
        QString base;
        bool stripe;
        const char* empieza;
    } casos[] = {
        {cerrado, false, "No se pudo conectar con Mercado Pago: "},
        {cerrado + "/v1", true, "No se pudo conectar con Stripe: "},
        {https_plano, true, "No se pudo conectar con Stripe: "},
        {QString::fromStdString("https://127.0.0.1:" + std::to_string(dmp.puerto)), false, "No se pudo conectar con Mercado Pago: "},
    };
    for (const auto& c : casos) {
        const auto r = c.stripe ? st::consultar_reader({SK, c.base, 5}, "tmr_caja") : mp::consultar_cobro({TOKEN, c.base, 5}, "ORD1");
        EXPECT_FALSE(r.exito) << s(c.base);
        EXPECT_TRUE(r.error().startsWith(QString::fromUtf8(c.empieza))) << s(r.error());
        // strlen counts bytes and size() UTF-16 units; they agree because the prefixes are plain
        // ASCII.
        EXPECT_GT(r.error().size(), static_cast<qsizetype>(strlen(c.empieza))) << "the reason is given";
    }
    // Plain http only reaches 127.0.0.1; nothing leaves for any other address.
    for (const char* base : {"http://localhost:1", "http://127.0.0.2:1", "http://api.mercadopago.com", "ftp://127.0.0.1/", "127.0.0.1",
                             "https://usuario@127.0.0.1/"}) {
        const auto r = mp::crear_cobro({TOKEN, QString::fromLatin1(base), 5}, "PAX1", 10);
        EXPECT_EQ(r.error(), "No se pudo conectar con Mercado Pago: la dirección del servicio debe ser https.") << base;
        const auto l = st::listar_locations({SK, QString::fromLatin1(base), 5});
        EXPECT_EQ(l.error, "No se pudo conectar con Stripe: la dirección del servicio debe ser https.") << base;
    }
}

TEST_F(Terminales, EsperaAgotada) {
    // The double accepts the request and holds the answer for 2500 ms, so the wait ends after the
    // connection is already made.
    dmp.forzar({.estado = 200, .cuerpo = R"({"id":"ORD1"})", .demora_ms = 2500});
    const auto r = mp::consultar_cobro(cmp(1), "ORD1");
    EXPECT_FALSE(r.exito);
    // Waiting for the answer is not a failure to connect: the client's own description.
    EXPECT_FALSE(r.error().startsWith("No se pudo conectar")) << s(r.error());
    EXPECT_TRUE(r.error().contains("timed out", Qt::CaseInsensitive)) << s(r.error());
}

TEST_F(Terminales, NingunSecretoEnLosTextos) {
    // The service echoes the credential back in its message. Error texts can end up on screen, so
    // the client must replace it with *** while keeping the rest.
    dmp.forzar({401, "{\"message\":\"invalid access token " + s(TOKEN) + "\"}"});
    const auto r = mp::consultar_cobro(cmp(), "ORD1");
    EXPECT_EQ(r.error(), "invalid access token ***");
    // The same for Stripe, through a listing, whose result type differs from the one used above.
    dst.forzar({401, "{\"error\":{\"message\":\"Invalid API Key provided: " + s(SK) + "\"}}"});
    const auto l = st::listar_readers(cst());
    EXPECT_EQ(l.error, "Invalid API Key provided: ***");
}

// Listings and the credential test built on them. The steps share the doubles' state, so their
// order matters.
TEST_F(Terminales, ListadosYPrueba) {
    auto l = mp::listar_terminales(cmp());
    ASSERT_TRUE(l.exito);
    ASSERT_EQ(l.lista.size(), 1);
    EXPECT_EQ(l.lista[0].toMap().value("operating_mode"), "PDV");
    EXPECT_EQ(mp::probar_credenciales(cmp()), std::make_pair(true, QStringLiteral("Conexión exitosa. Terminales encontradas: PAX_A910__SMARTPOS1")));
    // A terminal without an id is still counted and shown as "?", so the text lists two.
    dmp.terminales = nlohmann::json::array({{{"id", "A"}}, {{"operating_mode", "STANDALONE"}}});
    EXPECT_EQ(mp::probar_credenciales(cmp()).second, "Conexión exitosa. Terminales encontradas: A, ?");
    // A success that carries no list at all is read as an account with no terminals: the
    // credentials work, so the first value stays true.
    dmp.forzar({200, R"({"paging":{}})"});
    EXPECT_EQ(mp::probar_credenciales(cmp()),
              std::make_pair(true, QStringLiteral("Conexión exitosa, pero no se encontró ninguna terminal Point asociada a esta cuenta.")));
    dmp.forzar({401, R"({"message":"invalid token"})"});
    EXPECT_EQ(mp::probar_credenciales(cmp()), std::make_pair(false, QStringLiteral("No se pudo conectar: invalid token")));
    // Both texts are empty, so the listing falls back to the whole object, as TextosDeError
    // expects of single queries.
    dmp.forzar({401, R"({"message":"","error":""})"});
    l = mp::listar_terminales(cmp());
    EXPECT_FALSE(l.exito);
    EXPECT_EQ(l.error, R"({"error":"","message":""})");

    // Must run before the first crear_location: it needs a Stripe double that holds no location
    // yet.
    EXPECT_EQ(st::probar_credenciales(cst()),
              std::make_pair(true, QStringLiteral("Conexión exitosa, pero no hay ningún Location creado todavía — crea uno antes de registrar un lector.")));
    const auto u = st::crear_location(cst(), "Centro", "Calle 1", "Puebla", "Puebla", "72000");
    ASSERT_TRUE(u.exito);
    EXPECT_EQ(u.datos.value("id"), "tml_1");
    // An empty name, to see it listed as "?" beside "Centro".
    st::crear_location(cst(), "", "Calle 2", "Puebla", "Puebla", "72000");
    EXPECT_EQ(st::probar_credenciales(cst()).second, "Conexión exitosa. Locations encontrados: Centro, ?");
    const auto lectores = st::listar_readers(cst(), "tml_1");
    ASSERT_TRUE(lectores.exito);
    EXPECT_EQ(lectores.lista[0].toMap().value("label"), "Caja");
    dst.forzar({500, ""});
    EXPECT_EQ(st::listar_locations(cst()).error, "Error HTTP 500");
}

// A null is dropped at any depth while an empty text is kept as "b=". Nested names go in brackets
// (c[f][g]), and a list repeats "l[]" once per element.
TEST(Formulario, Aplanar) {
    // ordered_json keeps the order of the text, and the pairs are compared as a list, so order
    // counts.
    const auto pares = st::_aplanar_formulario(nlohmann::ordered_json::parse(
        R"({"a":null,"b":"","c":{"d":null,"e":"x","f":{"g":"y"}},"l":["1","2"],"n":3,"v":true})"));
    const QList<QPair<QString, QString>> esperado = {{"b", ""}, {"c[e]", "x"}, {"c[f][g]", "y"}, {"l[]", "1"},
                                                     {"l[]", "2"}, {"n", "3"},   {"v", "true"}};
    EXPECT_EQ(pares, esperado);
    // The brackets are percent-encoded too: c[e] travels as c%5Be%5D.
    EXPECT_EQ(cliente_rest::codificar_formulario(pares),
              "b=&c%5Be%5D=x&c%5Bf%5D%5Bg%5D=y&l%5B%5D=1&l%5B%5D=2&n=3&v=true");
}

// A TLS server with a certificate of its own making, which the client must not trust.
TEST(TlsPropio, NoSeConfia) {
    // Holds the certificate and its key, and deletes both when the test ends, even if an ASSERT
    // leaves early.
    QTemporaryDir dir;
    const QString cert = dir.filePath("c.pem"), llave = dir.filePath("k.pem");
    QProcess ossl;
    ossl.setProcessChannelMode(QProcess::MergedChannels);
    ossl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-days", "1",
                                            "-keyout", llave, "-out", cert, "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_TRUE(ossl.waitForFinished(30000));
    ASSERT_EQ(ossl.exitCode(), 0);
    QProcess py;
    // Python's own errors go to the test's output, leaving standard output with nothing but the
    // port number.
    py.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the system choose a free one. It is printed once the socket is listening and
    // wrapped in TLS, so reading it also means the server can be reached. The handler would answer
    // a valid order: a client that accepted the certificate would succeed and fail the test.
    py.start("/usr/bin/python3", {"-c", R"(
import http.server, ssl, sys
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200); self.send_header("Content-Type", "application/json"); self.end_headers()
        self.wfile.write(b'{"id":"ORD1"}')
    def log_message(self, *a): pass
s = http.server.HTTPServer(("127.0.0.1", 0), H)
c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); c.load_cert_chain(sys.argv[1], sys.argv[2])
s.socket = c.wrap_socket(s.socket, server_side=True)
print(s.server_address[1], flush=True)
s.serve_forever()
)", cert, llave});
    ASSERT_TRUE(py.waitForReadyRead(10000));
    const int puerto = py.readLine().trimmed().toInt();
    // toInt gives 0 for anything that is not a number, so a garbled line stops the test here.
    ASSERT_GT(puerto, 0);
    const auto r = mp::consultar_cobro({TOKEN, QStringLiteral("https://127.0.0.1:%1").arg(puerto), 5}, "ORD1");
    // serve_forever does not return by itself, so the process is killed and waited for before the
    // results are checked.
    py.kill();
    py.waitForFinished();
    EXPECT_FALSE(r.exito);
    EXPECT_TRUE(r.error().startsWith("No se pudo conectar con Mercado Pago: ")) << s(r.error());
}
