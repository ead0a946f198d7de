/*
 * Lays out a sales receipt and renders it either as an image or as fixed-width text. For the
 * image, planear_ticket checks the settings and the sale, measures the text with the fonts it will
 * be drawn in and records positioned strokes; pintar_plan then paints those strokes without
 * deciding any layout, and recortar_al_contenido cuts the blank rows at the bottom. The text
 * version skips the plan but shares the information lines, the savings and cash tests and the
 * extra fields with it, so both outputs agree on what is printed. Bad settings and incomplete
 * sales surface as ErrorValidacion. The state kept between calls is the table of loaded fonts,
 * guarded by a mutex, and the small images used for measuring.
 */
#include "documents/ticket.h"

#include "plataforma/fuentes.h"
#include "store/errores.h"
#include "store/utilidades.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ticket {

using json = nlohmann::json;

// The order matters: archivo_de falls back to the first entry, so the list must not be empty and
// Courier New has to stay at the front.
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

// Keep the same families here as in the regular list. A family present in just one of them would
// get its own file for one weight and the Courier New file for the other.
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

// Widths in pixels. planear_ticket accepts 100 to 4000, so a width added here has to stay in that
// range or its tickets are refused.
const QList<AnchoPapel> ANCHOS_PAPEL_TICKET{
    {QStringLiteral("58mm (térmico angosto)"), 384},
    {QStringLiteral("80mm (térmico estándar)"), 576},
    {QStringLiteral("Carta / A4 (impresora normal)"), 850},
};

// Percentages. planear_ticket does not insist on one of these values; it clamps whatever is stored
// to 50..200.
const QList<int> ESCALAS_CONTENIDO_TICKET{75, 90, 100, 110, 125, 150};

// The first text of each pair is the stored key that the code compares, the second is a label for
// people. Changing the key "arriba" would send fields already saved with it to the end of the
// ticket.
const QList<PosicionCampoExtra> POSICIONES_CAMPO_EXTRA{
    {QStringLiteral("arriba"), QStringLiteral("Debajo de «Atendido por»")},
    {QStringLiteral("final"), QStringLiteral("Al final del ticket")},
};

namespace {

// A text member of a JSON object, trimmed; anything else reads as empty.
QString texto_de(const json& objeto, const char* clave) {
    // find gives end() on a value that is not an object, so no separate type check is needed here.
    const auto it = objeto.find(clave);
    if (it == objeto.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

}  // namespace

// Reads two shapes of entry: a ready "texto", or an "etiqueta" and "valor" pair used when "texto"
// is missing or blank. Entries that yield no text are dropped and the rest keep their order.
// Anything but an array gives an empty list, which lets planear_ticket pass a null when the
// setting is absent.
QList<CampoExtra> campos_extra_activos(const json& campos_extra) {
    QList<CampoExtra> lineas;
    if (!campos_extra.is_array()) return lineas;
    for (const json& entrada : campos_extra) {
        if (!entrada.is_object()) continue;
        QString texto = texto_de(entrada, "texto");
        if (texto.isEmpty()) {
            const QString etiqueta = texto_de(entrada, "etiqueta");
            const QString valor = texto_de(entrada, "valor");
            // "Tel" with "555" becomes "Tel: 555"; a value alone prints as it is; a label alone
            // leaves the text empty, so the entry is skipped below. The two-argument arg fills
            // both places in one pass, so a "%2" typed inside the label is not replaced.
            texto = (!etiqueta.isEmpty() && !valor.isEmpty()) ? QStringLiteral("%1: %2").arg(etiqueta, valor) : valor;
        }
        if (texto.isEmpty()) continue;
        const auto pos = entrada.find("posicion");
        // The type is tested before get, which throws on a value that is not a string. A missing
        // or unknown position counts as "final", so the field still prints.
        const bool arriba = pos != entrada.end() && pos->is_string() && pos->get<std::string>() == "arriba";
        lineas.append({texto, arriba ? QStringLiteral("arriba") : QStringLiteral("final")});
    }
    return lineas;
}

// Writes the "texto" shape that campos_extra_activos reads back. A field that began as a label and
// a value is saved as its joined line, not as the pair.
json campos_extra_a_json(const QList<CampoExtra>& campos) {
    json lista = json::array();
    for (const CampoExtra& c : campos)
        lista.push_back({{"texto", c.texto.toStdString()}, {"posicion", c.posicion.toStdString()}});
    return lista;
}

// Searches upwards for the lowest row with ink and keeps `respiro` rows below it; a negative
// `respiro` counts as 0. Blank rows at the top and the sides stay. An image with no ink at all
// comes back whole.
QImage recortar_al_contenido(const QImage& img, int respiro) {
    if (img.isNull()) return img;
    // 8-bit BT.601 luma computed here: Qt's own grey conversion weighs the channels differently and
    // gives 252 for (255, 255, 200), where BT.601 gives 249.
    auto tinta = [](int r, int g, int b) { return ((r * 19595 + g * 38470 + b * 7471 + 0x8000) >> 16) < 250; };
    // Rows are converted one at a time, from the bottom, so a tall image is not copied whole.
    const bool rgb888 = img.format() == QImage::Format_RGB888;
    for (int y = img.height() - 1; y >= 0; --y) {
        bool hay = false;
        if (rgb888) {
            // This format stores three bytes per pixel in the order red, green, blue, so the row
            // can be read in place without a conversion.
            const uchar* fila = img.constScanLine(y);
            for (int x = 0; x < img.width() && !hay; ++x) hay = tinta(fila[3 * x], fila[3 * x + 1], fila[3 * x + 2]);
        } else {
            // Any other format goes through a one-row copy in 32 bits, which also resolves
            // palettes and makes the QRgb cast below valid.
            const QImage fila = img.copy(0, y, img.width(), 1).convertToFormat(QImage::Format_RGB32);
            const auto* p = reinterpret_cast<const QRgb*>(fila.constScanLine(0));
            for (int x = 0; x < fila.width() && !hay; ++x) hay = tinta(qRed(p[x]), qGreen(p[x]), qBlue(p[x]));
        }
        if (hay) {
            // y is an index and alto a count, hence the + 1: last ink on row 399 with a respiro of
            // 20 keeps 420 rows, or fewer if the image ends sooner.
            const int alto = std::min(img.height(), y + 1 + std::max(0, respiro));
            if (alto == img.height()) return img;
            // The top rows of the same pixels, without copying them: the result holds a reference to
            // the source's buffer and copies only if someone writes into it.
            auto* fuente = new QImage(img);
            // The row stride comes from the source because scan lines may be padded beyond width
            // times pixel size. The heap copy keeps the shared pixels alive until the cleanup
            // function runs, when the last image using this buffer goes away.
            QImage recorte(fuente->constBits(), fuente->width(), alto, fuente->bytesPerLine(), fuente->format(),
                           [](void* datos) { delete static_cast<QImage*>(datos); }, fuente);
            // An image built over a raw buffer starts without palette, resolution or text entries,
            // so they are carried over by hand. Without the palette an indexed image would lose
            // its colours.
            if (fuente->colorCount() > 0) recorte.setColorTable(fuente->colorTable());
            recorte.setDotsPerMeterX(fuente->dotsPerMeterX());
            recorte.setDotsPerMeterY(fuente->dotsPerMeterY());
            for (const QString& clave : fuente->textKeys()) recorte.setText(clave, fuente->text(clave));
            return recorte;
        }
    }
    return img;
}

namespace {

// ---- reading the settings ----

QString como_texto(const json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

// A whole number as the settings hold it: an integer, a real (its integer part) or a text of digits.
std::optional<qint64> como_entero(const json& v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Converting a double that does not fit in the integer type is undefined, so infinities,
        // NaN and huge values are turned away before the cast.
        if (!std::isfinite(d) || std::abs(d) > 1e15) return std::nullopt;
        return static_cast<qint64>(d);
    }
    if (v.is_string()) {
        bool ok = false;
        // The whole trimmed text has to be a number: " 16 " gives 16, while "16.5" and "16px" give
        // nothing.
        const qint64 n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// The default applies when the key is absent. A key that is present but unreadable, null included,
// throws instead of quietly using the default. `sentencia` needs a %1, which receives the
// offending value.
qint64 entero_de(const json& config, const char* clave, qint64 omision, const char* sentencia) {
    const auto it = config.find(clave);
    if (it == config.end()) return omision;
    const auto n = como_entero(*it);
    if (!n) throw ErrorValidacion(QString::fromUtf8(sentencia).arg(como_texto(*it)));
    return *n;
}

// Follows a loose notion of truth: numbers other than 0, any text that is not empty (even "0" or
// "false"), arrays and objects are true; null is false. The default applies to a missing key
// alone.
bool bandera_de(const json& config, const char* clave, bool omision) {
    const auto it = config.find(clave);
    if (it == config.end()) return omision;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    if (it->is_string()) return !it->get<std::string>().empty();
    return !it->is_null();
}

// The name is not checked against the offered families here; archivo_de deals with unknown ones.
QString familia_de(const json& config) {
    const auto it = config.find("fuente_familia");
    if (it == config.end() || !it->is_string()) return QStringLiteral("Courier New");
    return QString::fromStdString(it->get<std::string>());
}

// Halves go to the even neighbour (the default rounding mode).
int redondear_par(double x) { return static_cast<int>(std::nearbyint(x)); }

// ---- fonts ----

QString archivo_de(const QList<ArchivoFuente>& tabla, const QString& familia) {
    for (const ArchivoFuente& f : tabla)
        if (f.familia == familia) return f.archivo;
    return tabla.first().archivo;  // a family not offered uses the Courier New files
}

// The family Qt knows a font file by, registered once per file; empty when the file cannot be had.
QString familia_del_archivo(const QString& archivo) {
    // The lock is held through the registration too, so two threads asking for the same file
    // cannot both register it.
    static QMutex cerrojo;
    static QHash<QString, QString> cargadas;
    QMutexLocker bloqueo(&cerrojo);
    const auto it = cargadas.constFind(archivo);
    if (it != cargadas.constEnd()) return *it;
    QString familia;
    if (const auto ruta = fuentes::ruta_de_fuente(archivo)) {
        const int id = QFontDatabase::addApplicationFont(*ruta);
        const QStringList familias = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList{};
        if (!familias.isEmpty()) familia = familias.first();
    }
    // A failure is stored as well, as an empty name. A font that could not be loaded the first
    // time is not tried again while the process runs.
    cargadas.insert(archivo, familia);
    return familia;
}

// Sizes are set in pixels, the unit of the whole layout, so the result does not depend on screen
// resolution. When the file is unavailable, both the size and the weight asked for are ignored.
QFont letra_de(const QString& archivo, bool negrita, int tamano) {
    const QString familia = familia_del_archivo(archivo);
    if (familia.isEmpty()) {
        // The built-in stand-in, at its own fixed size.
        QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setPixelSize(11);
        return f;
    }
    QFont f(familia);
    f.setPixelSize(tamano);
    // Regular and bold files of a typeface commonly share one family name, so the weight is what
    // picks the bold face.
    f.setWeight(negrita ? QFont::Bold : QFont::Normal);
    return f;
}

// Widths are measured against an image, as they are drawn.
double ancho_de(const QFont& letra, const QString& texto) {
    static const QImage lienzo = [] {
        QImage i(1, 1, QImage::Format_RGB888);
        i.fill(Qt::white);
        return i;
    }();
    return QFontMetricsF(letra, &lienzo).horizontalAdvance(texto);
}

// ---- the sale ----

void exigir_campos(const Fila& venta) {
    for (const char* campo : {"id", "fecha", "cliente", "total", "metodo_pago", "recibido", "cambio"})
        if (!venta.contiene(QString::fromLatin1(campo)))
            throw ErrorValidacion(QStringLiteral("A la venta le falta el dato «%1».").arg(QString::fromLatin1(campo)));
}
// Every other field of the sale may be left out by its caller: those are read with valor_si_hay.

QString monto(double v) { return utilidades::formato_numero(v, 2); }

// Prefers the full name and falls back to the user name. Both are trimmed, so a name made of
// blanks does not hide the fallback.
QString atendido_por(const Fila& venta) {
    const QString nombre = venta.valor_si_hay(QStringLiteral("empleado_nombre_completo")).toString().trimmed();
    if (!nombre.isEmpty()) return nombre;
    return venta.valor_si_hay(QStringLiteral("empleado_usuario")).toString().trimmed();
}

bool con_receta(const Fila& venta) { return venta.valor_si_hay(QStringLiteral("tipo_venta")).toString() == QStringLiteral("CON_RECETA"); }

// An optional without a value is not equal to any text, so a ticket with no copy name gets no
// note.
bool nota_de_copia(const Fila& venta, const std::optional<QString>& copia) {
    return copia == QStringLiteral("FARMACIA") && con_receta(venta);
}

// The information lines, in order; shared by the image and the text.
QStringList lineas_de_informacion(const Fila& venta, const std::optional<QString>& copia,
                                  const QList<CampoExtra>& campos) {
    QStringList lineas;
    // Padded with zeros to six digits: 42 prints as 000042. A longer number is printed in full.
    lineas << QStringLiteral("Ticket No: %1").arg(venta.entero(QStringLiteral("id")), 6, 10, QLatin1Char('0'));
    lineas << QStringLiteral("Fecha: ") + venta.texto(QStringLiteral("fecha"));
    if (copia && !copia->isEmpty()) lineas << QStringLiteral("Copia: ") + *copia;
    const QString cliente = venta.texto(QStringLiteral("cliente"));
    if (!cliente.isEmpty()) lineas << QStringLiteral("Cliente: ") + cliente;
    const QString mascota = venta.valor_si_hay(QStringLiteral("mascota_nombre")).toString();
    if (!mascota.isEmpty()) lineas << QStringLiteral("Mascota: ") + mascota;
    const QString empleado = atendido_por(venta);
    if (!empleado.isEmpty()) lineas << QStringLiteral("Atendido por: ") + empleado;
    // A sale without a type gets no line; any type other than CON_RECETA prints as "Sin receta".
    const QString tipo = venta.valor_si_hay(QStringLiteral("tipo_venta")).toString();
    if (!tipo.isEmpty())
        lineas << QStringLiteral("Tipo: ") + (con_receta(venta) ? QStringLiteral("Con receta") : QStringLiteral("Sin receta"));
    if (con_receta(venta)) {
        const QString medico = venta.valor_si_hay(QStringLiteral("doctor_nombre")).toString();
        if (!medico.isEmpty()) lineas << QStringLiteral("Médico: ") + medico;
        const QString cedula = venta.valor_si_hay(QStringLiteral("doctor_cedula")).toString();
        if (!cedula.isEmpty()) lineas << QStringLiteral("Cédula profesional: ") + cedula;
    }
    // Fields placed "arriba" close the block. lineas_finales takes exactly the others, so a field
    // is printed once.
    for (const CampoExtra& c : campos)
        if (c.posicion == QStringLiteral("arriba")) lineas << c.texto;
    return lineas;
}

// The client's rate as the sale stored it: 7.5 stays 7.5, 10 stays 10 (never rounded to a whole number).
QString porcentaje_de(const Fila& venta) {
    const QVariant v = venta.valor_si_hay(QStringLiteral("descuento_porcentaje"));
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d == 0) return {};
    // Fifteen significant digits hide binary noise: 0.30000000000000004 prints as 0.3.
    return QString::number(d, 'g', 15);
}

// A savings amount that would print as 0.00 is no savings.
bool hay_ahorro(const Fila& venta) { return std::abs(venta.valor_si_hay(QStringLiteral("descuento_monto")).toDouble()) >= 0.005; }
bool hay_efectivo(const Fila& venta) { return !venta.texto(QStringLiteral("recibido")).isEmpty(); }

QStringList lineas_finales(const QList<CampoExtra>& campos) {
    QStringList lineas;
    for (const CampoExtra& c : campos)
        if (c.posicion != QStringLiteral("arriba")) lineas << c.texto;
    return lineas;
}

// The text broken at blanks into pieces no wider than `ancho`; a word wider than that is broken
// between its characters. Never empty: an empty text is one empty piece.
QStringList partir_al_ancho(const QString& texto, const QFont& letra, double ancho) {
    if (ancho_de(letra, texto) <= ancho) return {texto};
    QStringList piezas;
    QString actual;
    auto cerrar = [&] {
        if (!actual.isEmpty()) piezas << actual;
        actual.clear();
    };
    for (QString palabra : texto.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString junto = actual.isEmpty() ? palabra : actual + QLatin1Char(' ') + palabra;
        if (ancho_de(letra, junto) <= ancho) {
            actual = junto;
            continue;
        }
        cerrar();
        while (ancho_de(letra, palabra) > ancho) {
            // Starting at 1 takes at least one character per pass, so the loop ends even when a
            // single glyph is wider than the row.
            qsizetype n = 1;
            while (n < palabra.size() && ancho_de(letra, palabra.left(n + 1)) <= ancho) ++n;
            if (n < palabra.size() && palabra.at(n - 1).isHighSurrogate()) ++n;  // a pair stays whole
            piezas << palabra.left(n);
            palabra = palabra.mid(n);
        }
        actual = palabra;
    }
    cerrar();
    // Reached with no pieces when the text is nothing but blanks and too wide; returning it keeps
    // the promise of at least one row.
    return piezas.isEmpty() ? QStringList{texto} : piezas;
}

// ---- the logo ----

QImage logo_redimensionado(const QString& ruta, double escala) {
    if (ruta.isEmpty() || !QFileInfo(ruta).isFile()) return {};
    QImageReader lector(ruta);
    QImage fuente = lector.read();
    if (fuente.isNull() || fuente.width() <= 0 || fuente.height() <= 0) return {};
    // This format has an alpha channel, so transparent areas of the logo let the white paper show
    // through when painted.
    fuente = fuente.convertToFormat(QImage::Format_ARGB32);
    const int ancho = std::max(40, redondear_par(160 * escala));
    // The height follows the proportions of the source: a 400 x 200 picture at scale 1 becomes 160
    // x 80.
    const int alto = redondear_par(static_cast<double>(fuente.height()) * ancho / fuente.width());
    // A sliver or a tower is not a logo: the ticket goes without one.
    if (alto < 1 || alto > 20 * ancho) return {};
    return fuente.scaled(ancho, alto, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// Checks everything first, then walks down the paper with a cursor `y`, adding strokes as it goes.
// Nothing is painted here, yet fonts are loaded and text is measured, because the height of the
// ticket depends on how many rows the long texts need.
PlanTicket planear_ticket(const QString& nombre_farmacia, const Fila& venta, const Filas& detalle, const json& config,
                          const OpcionesTicket& opciones) {
    static const json vacio = json::object();
    // A configuration that is not an object behaves like an empty one, so the defaults below
    // apply.
    const json& c = config.is_object() ? config : vacio;

    // No lower limit is checked: small or negative sizes are raised to 8 pixels further down.
    const qint64 tamano_guardado = entero_de(c, "fuente_tamano", 16, "El tamaño de letra del ticket no es válido: «%1».");
    // Far beyond any size offered: a damaged setting, not a ticket.
    if (tamano_guardado > 200)
        throw ErrorValidacion(QStringLiteral("El tamaño de letra del ticket no es válido: «%1».").arg(tamano_guardado));
    qint64 ancho = entero_de(c, "ancho_papel_px", 480, "El ancho de papel del ticket no es válido: «%1».");
    // The stored width is read before it is replaced, so an unreadable one throws even when the
    // caller gives its own. The range check that follows applies to whichever width won.
    if (opciones.ancho_px) ancho = *opciones.ancho_px;
    if (ancho < 100 || ancho > 4000)
        throw ErrorValidacion(QStringLiteral("El ancho de papel del ticket no es válido: «%1».").arg(ancho));
    const qint64 escala_guardada =
        entero_de(c, "escala_contenido", 100, "La escala del contenido del ticket no es válida: «%1».");
    exigir_campos(venta);

    PlanTicket plan;
    MedidasTicket& m = plan.medidas;
    // An out-of-range scale is adjusted, not rejected: 30 acts as 50 and 500 as 200.
    m.escala = static_cast<double>(std::clamp<qint64>(escala_guardada, 50, 200)) / 100.0;
    // With the defaults (size 16, scale 100, width 480): main letter 16, small 12, row height 22
    // (22.4 cut), margin 16, so the text runs from 16 to 464 around a centre of 240.
    m.tamano = std::max(8, redondear_par(static_cast<double>(tamano_guardado) * m.escala));
    m.tamano_chica = std::max(8, m.tamano - 4);
    m.alto_linea = static_cast<int>(m.tamano * 1.4);
    m.margen = std::max(4, redondear_par(16 * m.escala));
    m.ancho = static_cast<int>(ancho);
    m.izquierda = m.margen;
    m.derecha = m.ancho - m.margen;
    m.centro = m.ancho / 2.0;
    // The two columns are right edges, not left ones, and just a first proposal. For the default
    // width the interior is 448, which puts them at 262.4 and 352; they may move once the figures
    // are measured.
    const double interior = m.derecha - m.izquierda;
    // Integer percentages keep the column edges exact where the width allows.
    m.columna_cantidad = m.izquierda + interior * 55 / 100.0;
    m.columna_precio = m.izquierda + interior * 75 / 100.0;
    m.separacion = std::max(4, redondear_par(8 * m.escala));

    const QString familia = familia_de(c);
    const bool negrita = bandera_de(c, "negrita", false);
    const QString regular = archivo_de(FUENTES_TICKET_DISPONIBLES, familia);
    const QString gruesa = archivo_de(FUENTES_TICKET_NEGRITA, familia);
    auto& letras = plan.letras;
    letras[int(Letra::Principal)] = letra_de(regular, false, m.tamano);
    letras[int(Letra::Chica)] = letra_de(regular, false, m.tamano_chica);
    // Without bold these slots hold copies of the regular fonts. The layout can then name a bold
    // letter freely, and measuring and painting still agree.
    letras[int(Letra::PrincipalNegrita)] = negrita ? letra_de(gruesa, true, m.tamano) : letras[int(Letra::Principal)];
    letras[int(Letra::ChicaNegrita)] = negrita ? letra_de(gruesa, true, m.tamano_chica) : letras[int(Letra::Chica)];

    if (bandera_de(c, "mostrar_logo", true) && opciones.logo_path)
        plan.logo = logo_redimensionado(*opciones.logo_path, m.escala);

    const auto cf = c.find("campos_extra");
    // A missing setting is passed as a JSON null, which is not an array and so yields no fields.
    const QList<CampoExtra> campos = campos_extra_activos(cf == c.end() ? json() : *cf);
    const QStringList info = lineas_de_informacion(venta, opciones.copia, campos);
    const QStringList finales = lineas_finales(campos);
    const bool nota_copia = nota_de_copia(venta, opciones.copia);

    // One height for rows of either letter size, taken from the main one.
    const int h = m.alto_linea;
    const double L = m.izquierda;
    const double R = m.derecha;
    const double W = R - L;
    auto medir = [&](const QString& t, Letra letra) { return ancho_de(letras[int(letra)], t); };
    int y = m.margen;
    // Places a text at the current row and leaves `y` alone, so several calls can share a row; the
    // caller moves down afterwards. The helpers renglones, regla and con_monto do advance it.
    auto texto = [&](const QString& t, Letra letra, Alineacion al, double x, QColor color = Qt::black) {
        plan.trazos.append({Trazo::Tipo::Texto, t, letra, al, x, y, 0, color});
    };
    // A text that may be wider than the paper: one row per piece, each anchored like the whole.
    auto renglones = [&](const QString& t, Letra letra, Alineacion al, QColor color = Qt::black) {
        const double x = al == Alineacion::Izquierda ? L : al == Alineacion::Centro ? m.centro : R;
        for (const QString& pieza : partir_al_ancho(t, letras[int(letra)], W)) {
            texto(pieza, letra, al, x, color);
            y += h;
        }
    };
    // Takes up a whole row and draws its line a quarter of the way down: 5 pixels below the top
    // when the row is 22.
    auto regla = [&] {
        plan.trazos.append({Trazo::Tipo::Regla, {}, Letra::Chica, Alineacion::Izquierda, L, y + h / 4, R, Qt::black});
        y += h;
    };
    // A label at the left and its amount at the right edge, on one row when both fit with a gap.
    auto con_monto = [&](const QString& etiqueta, Letra letra, const QString& cantidad) {
        if (medir(etiqueta, letra) + m.separacion + medir(cantidad, letra) <= W) {
            texto(etiqueta, letra, Alineacion::Izquierda, L);
            texto(cantidad, letra, Alineacion::Derecha, R);
            y += h;
            return;
        }
        renglones(etiqueta, letra, Alineacion::Izquierda);
        renglones(cantidad, letra, Alineacion::Derecha);
    };

    if (!plan.logo.isNull()) {
        plan.trazos.append({Trazo::Tipo::Logo, {}, Letra::Chica, Alineacion::Izquierda,
                            std::floor(m.centro - plan.logo.width() / 2.0), y, 0, Qt::black});
        // The logo is the exception to counting by rows: it moves the cursor by its own height
        // plus a gap of 10.
        y += plan.logo.height() + 10;
    }
    renglones(nombre_farmacia, Letra::PrincipalNegrita, Alineacion::Centro);
    regla();
    for (const QString& linea : info) renglones(linea, Letra::Chica, Alineacion::Izquierda);
    if (nota_copia)
        renglones(QStringLiteral("*** ANEXAR RECETA MÉDICA ***"), Letra::Chica, Alineacion::Centro, QColor(Qt::red));
    regla();

    // The columns hold what this sale prints: the usual places where everything fits in them with a
    // gap, else places measured from the widest figures, else each line's figures on a row of their own.
    struct Cifras {
        QString cantidad, precio, subtotal;
    };
    // Figures are formatted once, for measuring and for printing. The entries run parallel to
    // `detalle`, and the loop below relies on the same index in both.
    QList<Cifras> cifras;
    // Starting from the headings makes a column at least as wide as its own title, also when the
    // sale has no lines.
    double w_cant = medir(QStringLiteral("Cant"), Letra::ChicaNegrita);
    double w_precio = medir(QStringLiteral("P.Unit"), Letra::ChicaNegrita);
    double w_subt = medir(QStringLiteral("Subt."), Letra::ChicaNegrita);
    for (const Fila& linea : detalle) {
        Cifras c{QString::number(linea.entero(QStringLiteral("cantidad"))), monto(linea.real(QStringLiteral("precio_unitario"))),
                 monto(linea.real(QStringLiteral("subtotal")))};
        w_cant = std::max(w_cant, medir(c.cantidad, Letra::Chica));
        w_precio = std::max(w_precio, medir(c.precio, Letra::Chica));
        w_subt = std::max(w_subt, medir(c.subtotal, Letra::Chica));
        cifras.append(c);
    }
    const double sep = m.separacion;
    const double w_producto = medir(QStringLiteral("Producto"), Letra::ChicaNegrita);
    // Checks, from the right edges of two columns, that the price clears the quantity, the
    // subtotal clears the price and the quantity clears the "Producto" heading, with a gap each
    // time.
    auto caben = [&](double cant, double precio) {
        return precio - w_precio >= cant + sep && R - w_subt >= precio + sep && cant - w_cant >= L + w_producto + sep;
    };
    // The second try packs the columns against the right edge. With R 464, gap 8, subtotals 120
    // wide and prices 100 wide, the price column ends at 336 and the quantity at 228. That spacing
    // settles the first two checks, so what remains is whether the heading still has room; if not,
    // the figures leave the columns.
    if (!caben(m.columna_cantidad, m.columna_precio)) {
        m.columna_precio = R - w_subt - sep;
        m.columna_cantidad = m.columna_precio - w_precio - sep;
        m.cifras_aparte = !caben(m.columna_cantidad, m.columna_precio);
    }
    // The room a name has beside its figures, from the left margin to the widest quantity less a
    // gap of at least 8. With quantities 30 wide at the default places: 262.4 - 30 - 8 - 16 =
    // 208.4.
    m.limite_nombre = m.cifras_aparte ? W : m.columna_cantidad - w_cant - std::max(8.0, sep) - L;

    texto(QStringLiteral("Producto"), Letra::ChicaNegrita, Alineacion::Izquierda, L);
    // These two headings are dropped when the figures go on their own row, since nothing would
    // line up under them.
    if (!m.cifras_aparte) {
        texto(QStringLiteral("Cant"), Letra::ChicaNegrita, Alineacion::Derecha, m.columna_cantidad);
        texto(QStringLiteral("P.Unit"), Letra::ChicaNegrita, Alineacion::Derecha, m.columna_precio);
    }
    texto(QStringLiteral("Subt."), Letra::ChicaNegrita, Alineacion::Derecha, R);
    y += h;
    for (qsizetype i = 0; i < detalle.size(); ++i) {
        const QString nombre = detalle[i].texto(QStringLiteral("nombre_producto"));
        const Cifras& c = cifras[i];
        if (m.cifras_aparte) {
            // quantity x price at the left, the subtotal at the right edge.
            renglones(nombre, Letra::Chica, Alineacion::Izquierda);
            con_monto(QStringLiteral("%1 x %2").arg(c.cantidad, c.precio), Letra::Chica, c.subtotal);
            continue;
        }
        // A name that fits leaves the cursor where it is, so its figures land beside it. A longer
        // one is broken at the full paper width, which moves the cursor past it, and the figures
        // take the next row.
        if (medir(nombre, Letra::Chica) <= m.limite_nombre) texto(nombre, Letra::Chica, Alineacion::Izquierda, L);
        else renglones(nombre, Letra::Chica, Alineacion::Izquierda);
        texto(c.cantidad, Letra::Chica, Alineacion::Derecha, m.columna_cantidad);
        texto(c.precio, Letra::Chica, Alineacion::Derecha, m.columna_precio);
        texto(c.subtotal, Letra::Chica, Alineacion::Derecha, R);
        y += h;
    }
    regla();
    renglones(QStringLiteral("TOTAL: ") + monto(venta.real(QStringLiteral("total"))), Letra::PrincipalNegrita,
              Alineacion::Derecha);
    if (hay_ahorro(venta)) {
        const QString pct = porcentaje_de(venta);
        // The second % is printed literally, so a rate of 7.5 reads "Ahorraste (7.5%):".
        con_monto(!pct.isEmpty() ? QStringLiteral("Ahorraste (%1%):").arg(pct) : QStringLiteral("Ahorraste (promoción):"),
                  Letra::Chica, monto(venta.valor_si_hay(QStringLiteral("descuento_monto")).toDouble()));
    }
    const QString pago = venta.texto(QStringLiteral("metodo_pago"));
    if (!pago.isEmpty()) renglones(QStringLiteral("Pago: ") + pago, Letra::Chica, Alineacion::Izquierda);
    if (hay_efectivo(venta)) {
        con_monto(QStringLiteral("Recibido:"), Letra::Chica, monto(venta.real(QStringLiteral("recibido"))));
        con_monto(QStringLiteral("Cambio:"), Letra::Chica, monto(venta.real(QStringLiteral("cambio"))));
    }
    regla();
    renglones(QStringLiteral("¡Gracias por su compra!"), Letra::Chica, Alineacion::Centro);
    renglones(QStringLiteral("Conserve su ticket"), Letra::Chica, Alineacion::Centro);
    if (!finales.isEmpty()) {
        // Leaves one empty row between the closing phrases and the extra fields.
        y += h;
        for (const QString& linea : finales) renglones(linea, Letra::Chica, Alineacion::Centro);
    }

    // Every row advanced y by one line height; the canvas ends one margin below the last.
    const qint64 alto = static_cast<qint64>(y) + m.margen;
    // Compared in 64 bits, before the height is narrowed to int.
    if (alto > std::numeric_limits<int>::max() / 4)
        throw ErrorValidacion(QStringLiteral("El ticket es demasiado largo para dibujarlo."));
    m.alto = static_cast<int>(alto);
    return plan;
}

// Turns a text's anchor into the box it occupies. Anchored at the right at 464 and 50 wide, it
// starts at 414; centred on 240 and 100 wide, at 190. Meant for text strokes: rules and logos
// carry no text, so their box has no width.
QRectF caja_de(const PlanTicket& plan, const Trazo& t) {
    const QFont& letra = plan.letras[static_cast<int>(t.letra)];
    const double w = ancho_de(letra, t.texto);
    double x = t.x;
    if (t.alineacion != Alineacion::Izquierda) x -= t.alineacion == Alineacion::Centro ? w / 2 : w;
    // Serves as the device for the metrics alone; its pixels are not read, so it is left unfilled.
    static const QImage lienzo(1, 1, QImage::Format_RGB888);
    return QRectF(x, t.y, w, QFontMetricsF(letra, &lienzo).height());
}

// Draws the strokes in list order, at the places the plan gives. The plan must come from
// planear_ticket with its height already set, since the canvas takes its size from there.
QImage pintar_plan(const PlanTicket& plan) {
    const MedidasTicket& m = plan.medidas;
    QImage img(m.ancho, m.alto, QImage::Format_RGB888);
    // QImage reports a failed allocation as a null image, not as an exception, hence the explicit
    // test.
    if (img.isNull())
        throw ErrorValidacion(
            QStringLiteral("No hay memoria para dibujar un ticket de %1 × %2 píxeles.").arg(m.ancho).arg(m.alto));
    // A new QImage holds undefined pixels. The white ground is also what the later crop recognises
    // as blank.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // One slot for each of the four letters, filled the first time a stroke uses it.
    std::array<std::optional<QFontMetricsF>, 4> medidas;
    auto medida = [&](Letra letra) -> const QFontMetricsF& {
        auto& m = medidas[static_cast<int>(letra)];
        if (!m) m.emplace(plan.letras[static_cast<int>(letra)], &img);
        return *m;
    };
    for (const Trazo& t : plan.trazos) {
        switch (t.tipo) {
        case Trazo::Tipo::Logo:
            p.drawImage(QPoint(static_cast<int>(t.x), t.y), plan.logo);
            break;
        case Trazo::Tipo::Regla:
            // A pen of width 0 is cosmetic: one pixel wide under any transformation.
            p.setPen(QPen(t.color, 0));
            p.drawLine(QPoint(static_cast<int>(t.x), t.y), QPoint(static_cast<int>(t.x_fin), t.y));
            break;
        case Trazo::Tipo::Texto: {
            // drawText expects the baseline, so the ascent is added to the top of the row. The
            // left edge comes from caja_de, which keeps the drawn text and the box it reports in
            // agreement.
            const QFontMetricsF& m = medida(t.letra);
            p.setFont(plan.letras[static_cast<int>(t.letra)]);
            p.setPen(t.color);
            // Placed by its top, as the layout counts rows.
            p.drawText(QPointF(caja_de(plan, t).left(), t.y + m.ascent()), t.texto);
            break;
        }
        }
    }
    // Closed before the image is returned, so no painter is still active on it.
    p.end();
    return img;
}

// The crop comes last because it works on painted pixels; it uses the declared default for
// `respiro`, which limits how much of the bottom margin remains.
QImage generar_ticket_imagen(const QString& nombre_farmacia, const Fila& venta, const Filas& detalle, const json& config,
                             const OpcionesTicket& opciones) {
    return recortar_al_contenido(pintar_plan(planear_ticket(nombre_farmacia, venta, detalle, config, opciones)));
}

namespace {
// The false in both helpers means no truncation: a text longer than its column keeps all its
// characters and pushes the rest of the row to the right.
QString derecha(const QString& t, int ancho) { return t.rightJustified(ancho, QLatin1Char(' '), false); }
QString izquierda(const QString& t, int ancho) { return t.leftJustified(ancho, QLatin1Char(' '), false); }
// Pads on the left alone. The 23 characters of "¡Gracias por su compra!" in 40 columns get 17 / 2
// = 8 blanks; a text wider than the row gets none.
QString centrado(const QString& t, int ancho) {
    const int relleno = std::max<int>(0, ancho - static_cast<int>(t.size()));
    return QString(relleno / 2, QLatin1Char(' ')) + t;
}
}  // namespace

// Builds the ticket as a list of lines joined at the end. Columns are counted in characters, so
// they line up only in a fixed-width font, and long names are not wrapped as in the image. The
// extra fields arrive already parsed in the options.
QString generar_ticket_texto(const QString& nombre_farmacia, const Fila& venta, const Filas& detalle,
                             const OpcionesTexto& opciones) {
    exigir_campos(venta);
    const int ancho = std::max(30, opciones.ancho);
    const QString doble(ancho, QLatin1Char('='));
    const QString simple(ancho, QLatin1Char('-'));
    // Labels take 29 columns and amounts the rest: 11 of 40. At the minimum width of 30 one column
    // remains, and since padding does not cut, the amount simply runs past it.
    const int etiqueta = 29;
    const int cifra = ancho - etiqueta;
    auto total = [&](const QString& e, double v) { return derecha(e, etiqueta) + derecha(monto(v), cifra); };

    QStringList l;
    l << doble << centrado(nombre_farmacia, ancho) << doble;
    l << lineas_de_informacion(venta, opciones.copia, opciones.campos_extra);
    if (nota_de_copia(venta, opciones.copia)) l << centrado(QStringLiteral("*** ANEXAR RECETA MÉDICA ***"), ancho);
    l << simple;
    // The item columns add up to 18 + 4 + 9 + 9 = 40 whatever `ancho` is; the figures below use
    // the same widths and must change together with these.
    l << izquierda(QStringLiteral("Producto"), 18) + derecha(QStringLiteral("Cant"), 4) +
             derecha(QStringLiteral("P.Unit"), 9) + derecha(QStringLiteral("Subt."), 9);
    l << simple;
    for (const Fila& linea : detalle) {
        const QString nombre = linea.texto(QStringLiteral("nombre_producto"));
        const QString cifras = derecha(QString::number(linea.entero(QStringLiteral("cantidad"))), 4) +
                               derecha(monto(linea.real(QStringLiteral("precio_unitario"))), 9) +
                               derecha(monto(linea.real(QStringLiteral("subtotal"))), 9);
        // A name of exactly 18 characters still shares the row. A longer one gets a line to
        // itself, with 18 blanks under it so the figures stay in their columns.
        if (nombre.size() > 18) l << nombre << QString(18, QLatin1Char(' ')) + cifras;
        else l << izquierda(nombre, 18) + cifras;
    }
    l << simple;
    // Here the discount appears before the total, first as a negative amount and then as the
    // savings; the image shows it once, after the total.
    if (hay_ahorro(venta)) {
        const QString pct = porcentaje_de(venta);
        const double descuento = venta.valor_si_hay(QStringLiteral("descuento_monto")).toDouble();
        l << total(!pct.isEmpty() ? QStringLiteral("Descuento cliente (%1%):").arg(pct) : QStringLiteral("Promoción aplicada:"),
                   -descuento);
        l << total(QStringLiteral("Ahorraste:"), descuento);
    }
    l << total(QStringLiteral("TOTAL:"), venta.real(QStringLiteral("total")));
    const QString pago = venta.texto(QStringLiteral("metodo_pago"));
    // The payment method is text, so it cannot go through `total`, which formats a number; the
    // same two widths keep it aligned with the amounts.
    if (!pago.isEmpty()) l << derecha(QStringLiteral("Pago:"), etiqueta) + derecha(pago, cifra);
    if (hay_efectivo(venta)) {
        l << total(QStringLiteral("Recibido:"), venta.real(QStringLiteral("recibido")));
        l << total(QStringLiteral("Cambio:"), venta.real(QStringLiteral("cambio")));
    }
    l << doble << centrado(QStringLiteral("¡Gracias por su compra!"), ancho)
      << centrado(QStringLiteral("Conserve su ticket"), ancho);
    const QStringList finales = lineas_finales(opciones.campos_extra);
    if (!finales.isEmpty()) {
        l << simple;
        for (const QString& f : finales) l << centrado(f, ancho);
    }
    // Padding can leave blanks at the end of a line, for instance after an empty value; they are
    // removed once all lines are built, so the alignment is unaffected.
    for (QString& linea : l)
        while (linea.endsWith(QLatin1Char(' '))) linea.chop(1);
    return l.join(QLatin1Char('\n'));
}

}  // namespace ticket
