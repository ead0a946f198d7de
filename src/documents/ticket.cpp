#include "documents/ticket.h"

#include <nlohmann/json.hpp>

namespace ticket {
namespace {

// A stored field as trimmed text; anything that is not text reads as empty.
QString texto_de(const nlohmann::json& entrada, const char* clave) {
    const auto it = entrada.find(clave);
    if (it == entrada.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

}  // namespace

QList<CampoExtra> campos_extra_activos(const nlohmann::json& campos_extra) {
    QList<CampoExtra> lineas;
    if (!campos_extra.is_array()) return lineas;
    for (const auto& entrada : campos_extra) {
        if (!entrada.is_object()) continue;
        QString texto = texto_de(entrada, "texto");
        if (texto.isEmpty()) {
            const QString etiqueta = texto_de(entrada, "etiqueta");
            const QString valor = texto_de(entrada, "valor");
            texto = !etiqueta.isEmpty() && !valor.isEmpty() ? QStringLiteral("%1: %2").arg(etiqueta, valor) : valor;
        }
        if (texto.isEmpty()) continue;
        const auto posicion = entrada.find("posicion");
        const bool arriba = posicion != entrada.end() && *posicion == "arriba";
        lineas.append({texto, arriba ? QStringLiteral("arriba") : QStringLiteral("final")});
    }
    return lineas;
}

}  // namespace ticket
