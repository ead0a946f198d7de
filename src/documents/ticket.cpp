#include "documents/ticket.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ticket {

using json = nlohmann::json;

const QList<ArchivoFuente> FUENTES_TICKET_DISPONIBLES{
    {QStringLiteral("Courier New"), QStringLiteral("cour.ttf")},
    {QStringLiteral("Consolas"), QStringLiteral("consola.ttf")},
    {QStringLiteral("Arial"), QStringLiteral("arial.ttf")},
    {QStringLiteral("Segoe UI"), QStringLiteral("segoeui.ttf")},
    {QStringLiteral("Times New Roman"), QStringLiteral("times.ttf")},
    {QStringLiteral("Verdana"), QStringLiteral("verdana.ttf")},
    {QStringLiteral("Tahoma"), QStringLiteral("tahoma.ttf")},
    {QStringLiteral("Calibri"), QStringLiteral("calibri.ttf")},
};

const QList<ArchivoFuente> FUENTES_TICKET_NEGRITA{
    {QStringLiteral("Courier New"), QStringLiteral("courbd.ttf")},
    {QStringLiteral("Consolas"), QStringLiteral("consolab.ttf")},
    {QStringLiteral("Arial"), QStringLiteral("arialbd.ttf")},
    {QStringLiteral("Segoe UI"), QStringLiteral("segoeuib.ttf")},
    {QStringLiteral("Times New Roman"), QStringLiteral("timesbd.ttf")},
    {QStringLiteral("Verdana"), QStringLiteral("verdanab.ttf")},
    {QStringLiteral("Tahoma"), QStringLiteral("tahomabd.ttf")},
    {QStringLiteral("Calibri"), QStringLiteral("calibrib.ttf")},
};

const QString WINDOWS_FONTS_DIR = QStringLiteral("C:\\Windows\\Fonts");

const QList<AnchoPapel> ANCHOS_PAPEL_TICKET{
    {QStringLiteral("58mm (térmico angosto)"), 384},
    {QStringLiteral("80mm (térmico estándar)"), 576},
    {QStringLiteral("Carta / A4 (impresora normal)"), 850},
};

const QList<int> ESCALAS_CONTENIDO_TICKET{75, 90, 100, 110, 125, 150};

const QList<PosicionCampoExtra> POSICIONES_CAMPO_EXTRA{
    {QStringLiteral("arriba"), QStringLiteral("Debajo de «Atendido por»")},
    {QStringLiteral("final"), QStringLiteral("Al final del ticket")},
};

namespace {

// A text member of a JSON object, trimmed; anything else reads as empty.
QString texto_de(const json& objeto, const char* clave) {
    const auto it = objeto.find(clave);
    if (it == objeto.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

}  // namespace

QList<CampoExtra> campos_extra_activos(const json& campos_extra) {
    QList<CampoExtra> lineas;
    if (!campos_extra.is_array()) return lineas;
    for (const json& entrada : campos_extra) {
        if (!entrada.is_object()) continue;
        QString texto = texto_de(entrada, "texto");
        if (texto.isEmpty()) {
            const QString etiqueta = texto_de(entrada, "etiqueta");
            const QString valor = texto_de(entrada, "valor");
            texto = (!etiqueta.isEmpty() && !valor.isEmpty()) ? QStringLiteral("%1: %2").arg(etiqueta, valor) : valor;
        }
        if (texto.isEmpty()) continue;
        const auto pos = entrada.find("posicion");
        const bool arriba = pos != entrada.end() && pos->is_string() && pos->get<std::string>() == "arriba";
        lineas.append({texto, arriba ? QStringLiteral("arriba") : QStringLiteral("final")});
    }
    return lineas;
}

json campos_extra_a_json(const QList<CampoExtra>& campos) {
    json lista = json::array();
    for (const CampoExtra& c : campos)
        lista.push_back({{"texto", c.texto.toStdString()}, {"posicion", c.posicion.toStdString()}});
    return lista;
}

QImage recortar_al_contenido(const QImage& img, int respiro) {
    if (img.isNull()) return img;
    // 8-bit BT.601 luma computed here: Qt's own grey conversion weighs the channels differently and
    // gives 252 for (255, 255, 200), where BT.601 gives 249.
    const QImage rgb = img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32
                           ? img
                           : img.convertToFormat(QImage::Format_RGB32);
    for (int y = rgb.height() - 1; y >= 0; --y) {
        const auto* fila = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = fila[x];
            const int gris = (qRed(p) * 19595 + qGreen(p) * 38470 + qBlue(p) * 7471 + 0x8000) >> 16;
            if (gris < 250) {
                const int alto = std::min(img.height(), y + 1 + std::max(0, respiro));
                return img.copy(0, 0, img.width(), alto);
            }
        }
    }
    return img;
}

}  // namespace ticket
