// Envelopes from anywhere on the network: whatever arrives either opens to an object or is refused with
// one of the four opening messages. With the first byte odd the input is the envelope's text; even, it
// is a payload sealed with the right key, so what follows the MAC check is reached too, and what opens
// must seal and open again to the same value.
#include "services/servidor_movil.h"
#include "store/errores.h"

#include <cstdint>
#include <cstdlib>

namespace sm = servidor_movil;

namespace {

const QString& llave() {
    static const QString l = sm::llave_de_sesion(QStringLiteral("clave-de-fuzzing-0123456789abcde"));
    return l;
}

void revisar_mensaje(const ErrorValidacion& e) {
    const QString& m = e.mensaje();
    if (m != sm::MENSAJE_NO_ES_SOBRE && m != sm::MENSAJE_OTRA_VINCULACION && m != sm::MENSAJE_NO_VINCULADO &&
        m != sm::MENSAJE_NO_SE_ENTIENDE)
        std::abort();
}

void abrir(const nlohmann::json& sobre) {
    try {
        const nlohmann::json datos = sm::abrir_con_llave(sobre, llave());
        if (!datos.is_object()) std::abort();
        const nlohmann::json otra_vez = sm::abrir_con_llave(sm::envolver_con_llave(sm::TIPO_ACUSE, datos, llave()), llave());
        if (otra_vez != datos || sm::_canonico(otra_vez) != sm::_canonico(datos)) std::abort();
    } catch (const ErrorValidacion& e) {
        revisar_mensaje(e);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, size_t largo) {
    if (largo == 0) return 0;
    const std::string resto(reinterpret_cast<const char*>(datos + 1), largo - 1);
    if (datos[0] & 1) {
        if (const auto sobre = sm::leer_json(resto)) abrir(*sobre);
        return 0;
    }
    const QByteArray token = sm::_sellar_token(llave(), QByteArray::fromStdString(resto), 499162800, QByteArray(16, '\x5a'));
    abrir(nlohmann::json{{"tipo", "movil_bandeja"}, {"version", 1}, {"cifrado", {{"kdf", "sha256-directo"}}},
                         {"carga", token.toStdString()}});
    return 0;
}
