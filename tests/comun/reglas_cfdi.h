/*
 * Checks both ends of stamping: one function walks the JSON request, the other streams through the
 * stamped XML. Each collects its findings in a list instead of stopping at the first, so an empty
 * list means no rule was broken. Both use the same cent rounding and the same IVA limits, which
 * keeps the two ends in agreement about what a valid concept is. The request check does arithmetic
 * on a concept only once its amounts have parsed. The XML check keeps running sums while reading
 * and compares them with the header totals after the last element.
 */
#pragma once
// SAT's CFDI 4.0 rules as the tests and the invoicing double hold them: the catalogues (c_FormaPago,
// c_RegimenFiscal, c_UsoCFDI with its column of receiver regimes), the generic-RFC rule, the global
// information node, and the arithmetic of each concept; then a check of a stamped XML.
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <cmath>

namespace sat {

// c_FormaPago.
inline const QStringList FORMAS_PAGO = {"01", "02", "03", "04", "05", "06", "08", "12", "13", "14", "15",
                                        "17", "23", "24", "25", "26", "27", "28", "29", "30", "31", "99"};
// c_RegimenFiscal.
inline const QStringList REGIMENES = {"601", "603", "605", "606", "607", "608", "610", "611", "612", "614",
                                      "615", "616", "620", "621", "622", "623", "624", "625", "626"};
// c_UsoCFDI: the receiver regimes each use admits (the catalogue's "Régimen Fiscal Receptor" column).
// CP01 belongs to payment receipts only, never to an income invoice.
inline const QMap<QString, QStringList> REGIMENES_POR_USO = {
    {"G01", {"601", "603", "606", "612", "620", "621", "622", "623", "624", "625", "626"}},
    {"G02", {"601", "603", "606", "612", "620", "621", "622", "623", "624", "625", "626"}},
    {"G03", {"601", "603", "606", "612", "620", "621", "622", "623", "624", "625", "626"}},
    {"D01", {"605", "606", "607", "608", "611", "612", "614", "615", "625"}},
    {"S01", {"601", "603", "605", "606", "607", "608", "610", "611", "612", "614", "615", "616", "620", "621", "622",
             "623", "624", "625", "626"}},
};
// Either of these brings in the regime, use and postal code rules for generic RFCs, but only the
// first, together with the name below, calls for the global information node.
inline const QStringList RFC_GENERICOS = {"XAXX010101000", "XEXX010101000"};
inline const QString PUBLICO_EN_GENERAL = QStringLiteral("PUBLICO EN GENERAL");

// A broken rule: the field and the provider's sentence.
struct Rota {
    QString campo, texto;
};

// Amounts travel as strings; anything else is refused like the provider's model binding does.
inline bool importe(const QJsonObject& o, const char* clave, double* valor) {
    const QJsonValue v = o.value(QLatin1String(clave));
    if (!v.isString()) return false;
    bool ok = false;
    *valor = v.toString().toDouble(&ok);
    return ok;
}

// Rounds to the nearest cent, halves away from zero, so that amounts held as doubles can be
// compared exactly: 99.999 becomes 10000.
inline qint64 centavos(double x) { return std::llround(x * 100); }

// The traslado's tax may lie between (Base - 0.005) x rate truncated and (Base + 0.005) x rate rounded up.
inline bool iva_en_limites(double base, double iva) {
    const qint64 b = centavos(base), i = centavos(iva);
    // Floor division. C++ truncates towards zero, which would round a negative numerator up: -8 /
    // 100 must give -1 here, not 0.
    const auto piso = [](qint64 n, qint64 d) { return n >= 0 ? n / d : -((-n + d - 1) / d); };
    // In cents, (b - 0.5) x 0.16 is (16b - 8) / 100, so integers carry the whole calculation. A
    // base of 100.00 gives 159992 / 100, floored to 1599, and an upper limit of 160008 / 100,
    // raised to 1601: any IVA from 15.99 to 16.01 passes.
    const qint64 inferior = piso(16 * b - 8, 100);
    // Negating before and after the floor turns it into a ceiling.
    const qint64 superior = -piso(-(16 * b + 8), 100);
    return i >= inferior && i <= superior;
}

// What SAT's validation refuses in a stamping request of the provider's JSON, given today's date.
inline QList<Rota> reglas_rotas_solicitud(const QJsonObject& d, const QDate& hoy = QDate::currentDate()) {
    QList<Rota> rotas;
    const auto falla = [&](const QString& campo, const QString& texto) { rotas.append({campo, texto}); };
    const QJsonObject rec = d.value("Receiver").toObject();
    const QString rfc = rec.value("Rfc").toString(), uso = rec.value("CfdiUse").toString();
    const QString regimen = rec.value("FiscalRegime").toString();
    const QString forma = d.value("PaymentForm").toString();
    if (!FORMAS_PAGO.contains(forma)) falla("PaymentForm", "La forma de pago no está en el catálogo c_FormaPago.");
    // 99 is in the catalogue and passes the check above, so this combination needs its own rule.
    if (d.value("PaymentMethod").toString() == "PUE" && forma == "99")
        falla("PaymentForm", "Con método de pago PUE la forma de pago no puede ser 99.");
    if (!REGIMENES.contains(regimen)) falla("Receiver.FiscalRegime", "El régimen fiscal no está en el catálogo c_RegimenFiscal.");
    // A use absent from the map, CP01 among them, stops at this first message; the regime is
    // compared only for a known use. A regime outside the catalogue is in no use's list, so with a
    // known use it is reported here as well as above.
    if (!REGIMENES_POR_USO.contains(uso))
        falla("Receiver.CfdiUse", "El uso de CFDI no existe o no aplica a un comprobante de ingreso.");
    else if (!REGIMENES_POR_USO.value(uso).contains(regimen))
        falla("Receiver.CfdiUse", "El uso de CFDI no corresponde con el régimen fiscal del receptor.");
    // S01 is the only use in the map that admits 616. A generic RFC with 616 and G03 therefore
    // gets two CfdiUse entries, one from the catalogue check and one from here.
    if (RFC_GENERICOS.contains(rfc)) {
        if (regimen != "616") falla("Receiver.FiscalRegime", "Con RFC genérico el régimen fiscal debe ser 616.");
        if (uso != "S01") falla("Receiver.CfdiUse", "Con RFC genérico el uso de CFDI debe ser S01.");
        if (rec.value("TaxZipCode").toString() != d.value("ExpeditionPlace").toString())
            falla("Receiver.TaxZipCode", "Con RFC genérico el domicilio fiscal debe ser el lugar de expedición.");
    }
    const bool global = rfc == "XAXX010101000" && rec.value("Name").toString() == PUBLICO_EN_GENERAL;
    // The node must be present exactly when the invoice is global, so a mismatch in either
    // direction is refused and the message tells which one it was.
    if (global != d.contains("GlobalInformation"))
        falla("GlobalInformation", global ? "Falta el nodo InformacionGlobal para PUBLICO EN GENERAL."
                                          : "InformacionGlobal solo aplica a PUBLICO EN GENERAL con RFC XAXX010101000.");
    if (global && d.contains("GlobalInformation")) {
        const QJsonObject g = d.value("GlobalInformation").toObject();
        const QString periodo = g.value("Periodicity").toString(), meses = g.value("Months").toString();
        const int anio = g.value("Year").toString().toInt();
        const int mes = meses.toInt();
        // Periodicity 05 takes months 13 to 18 and the others 1 to 12. The size test below also
        // requires two digits, so "05" passes and "5" does not, though both convert to 5.
        const bool meses_ok = periodo == "05" ? (mes >= 13 && mes <= 18) : (mes >= 1 && mes <= 12);
        if (!QStringList{"01", "02", "03", "04", "05"}.contains(periodo) || !meses_ok || meses.size() != 2 ||
            (anio != hoy.year() && anio != hoy.year() - 1))
            falla("GlobalInformation", "La periodicidad, los meses o el año de la información global no son válidos.");
    }
    const QJsonArray items = d.value("Items").toArray();
    for (int i = 0; i < items.size(); ++i) {
        const QJsonObject it = items[i].toObject();
        const QString campo = QStringLiteral("Items[%1]").arg(i);
        const QJsonArray imp = it.value("Taxes").toArray();
        // With no taxes this is an empty object, whose missing Base makes the amount check below
        // fail, so the concept is refused there without indexing an empty array.
        const QJsonObject t = imp.isEmpty() ? QJsonObject() : imp[0].toObject();
        double cantidad, unitario, subtotal, descuento = 0, total, base, iva;
        // Discount is the one optional amount: absent it stays 0, but when present it must be
        // numeric text like the rest.
        if (!importe(it, "Quantity", &cantidad) || !importe(it, "UnitPrice", &unitario) || !importe(it, "Subtotal", &subtotal) ||
            (it.contains("Discount") && !importe(it, "Discount", &descuento)) || !importe(it, "Total", &total) ||
            !importe(t, "Base", &base) || !importe(t, "Total", &iva)) {
            falla(campo, "Cantidades e importes deben ser texto numérico.");
            // Some amounts may be unset after a failed read, so none of the arithmetic below may
            // run for this concept.
            continue;
        }
        if (!(cantidad > 0)) falla(campo + ".Quantity", "La cantidad debe ser mayor que cero.");
        if (!(unitario > 0)) falla(campo + ".UnitPrice", "El valor unitario debe ser mayor que cero.");
        // Compared after rounding: 3 x 33.333 is 99.999, which matches a Subtotal of 100.00.
        if (centavos(cantidad * unitario) != centavos(subtotal))
            falla(campo + ".Subtotal", "El importe debe ser cantidad por valor unitario.");
        // A discount equal to the amount passes here, but it leaves a base of zero, which the
        // Taxes.Base rule then refuses.
        if (descuento < 0 || centavos(descuento) > centavos(subtotal))
            falla(campo + ".Discount", "El descuento no puede ser mayor que el importe.");
        if (it.value("TaxObject").toString() != "02") falla(campo + ".TaxObject", "Objeto de impuesto debe ser 02.");
        // These are text comparisons: a Rate of "0.160000" or a JSON boolean false in IsRetention
        // is refused.
        if (imp.size() != 1 || t.value("Name").toString() != "IVA" || t.value("Rate").toString() != "0.16" ||
            t.value("IsRetention").toString() != "false")
            falla(campo + ".Taxes", "Se espera un traslado de IVA al 16%.");
        if (!(centavos(base) > 0)) falla(campo + ".Taxes.Base", "La base del traslado debe ser mayor que cero.");
        if (centavos(base) != centavos(subtotal) - centavos(descuento))
            falla(campo + ".Taxes.Base", "La base debe ser el importe menos el descuento.");
        if (!iva_en_limites(base, iva)) falla(campo + ".Taxes.Total", "El IVA no corresponde a la base.");
        // Worked through: Subtotal 100.00 less Discount 10.00 gives Base 90.00; with IVA 14.40 the
        // Total must be 104.40.
        if (centavos(total) != centavos(base) + centavos(iva)) falla(campo + ".Total", "El total no cuadra.");
    }
    return rotas;
}

}  // namespace sat

// Each field must equal its attribute of the Receptor node exactly, including case and spacing.
struct ReceptorEsperado {
    QString rfc, nombre, uso, regimen, codigo_postal;
};

// `total_cobrado`: what the client paid for what the invoice covers, to the cent.
inline QStringList reglas_rotas_cfdi(const QString& xml, const QString& lugar_expedicion, const ReceptorEsperado& rec,
                                     int conceptos_esperados, double total_cobrado, const QString& forma_pago = "01") {
    QStringList rotas;
    // The extra 1e-9 absorbs the noise of binary fractions, so a tolerance of 0 still means equal
    // for practical purposes.
    const auto cerca = [](double a, double b, double tol) { return std::abs(a - b) <= tol + 1e-9; };
    QXmlStreamReader r(xml);
    double subtotal = 0, descuento = 0, trasladados = 0, total = 0;
    double suma_importes = 0, suma_descuentos = 0, suma_iva = 0;
    int conceptos = 0, traslados_concepto = 0;
    bool en_concepto = false, en_impuestos_globales = false;
    bool vio_comprobante = false, vio_receptor = false;
    // A parse error also ends this loop. It is reported after it, and the closing checks then work
    // with whatever had been read.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isEndElement() && r.name() == QLatin1String("Concepto")) {
            if (traslados_concepto != 1) rotas << QStringLiteral("concepto %1: %2 traslados").arg(conceptos).arg(traslados_concepto);
            // Clearing this keeps the invoice-level Traslado nodes, which repeat the tax of the
            // concepts, from being added to the IVA sum a second time.
            en_concepto = false;
        }
        if (!r.isStartElement()) continue;
        const auto a = r.attributes();
        // A missing attribute reads as 0, so a Descuento left out counts as no discount.
        const auto num = [&](const char* k) { return a.value(QLatin1String(k)).toDouble(); };
        const auto txt = [&](const char* k) { return a.value(QLatin1String(k)).toString(); };
        // This is the local name, without the namespace prefix, which is why the comparisons below
        // carry none.
        const QStringView n = r.name();
        if (n == QLatin1String("Comprobante")) {
            vio_comprobante = true;
            if (txt("Version") != "4.0") rotas << "Version";
            if (txt("TipoDeComprobante") != "I") rotas << "TipoDeComprobante";
            if (txt("Exportacion") != "01") rotas << "Exportacion";
            if (txt("LugarExpedicion") != lugar_expedicion) rotas << "LugarExpedicion";
            if (txt("FormaPago") != forma_pago) rotas << "FormaPago";
            if (txt("MetodoPago") != "PUE") rotas << "MetodoPago";
            // The header opens before its concepts, so its totals are kept here until the sums are
            // complete.
            subtotal = num("SubTotal");
            descuento = num("Descuento");
            total = num("Total");
        } else if (n == QLatin1String("Receptor")) {
            vio_receptor = true;
            if (txt("Rfc") != rec.rfc) rotas << "Receptor.Rfc";
            if (txt("Nombre") != rec.nombre) rotas << "Receptor.Nombre";
            if (txt("UsoCFDI") != rec.uso) rotas << "Receptor.UsoCFDI";
            if (txt("RegimenFiscalReceptor") != rec.regimen) rotas << "Receptor.RegimenFiscalReceptor";
            if (txt("DomicilioFiscalReceptor") != rec.codigo_postal) rotas << "Receptor.DomicilioFiscalReceptor";
        } else if (n == QLatin1String("Concepto")) {
            en_concepto = true;
            traslados_concepto = 0;
            const double importe = num("Importe"), desc = num("Descuento");
            if (!cerca(importe, std::round(num("Cantidad") * num("ValorUnitario") * 100) / 100, 0))
                rotas << QStringLiteral("concepto %1: Importe != Cantidad x ValorUnitario").arg(conceptos);
            if (desc > importe + 1e-9) rotas << QStringLiteral("concepto %1: Descuento > Importe").arg(conceptos);
            if (txt("ObjetoImp") != "02") rotas << QStringLiteral("concepto %1: ObjetoImp").arg(conceptos);
            suma_importes += importe;
            suma_descuentos += desc;
            // Counted after the checks above, so their messages number the concept from 0; the
            // traslado messages subtract 1 to give the same number.
            ++conceptos;
        } else if (n == QLatin1String("Traslado") && en_concepto) {
            ++traslados_concepto;
            // The concept's own attributes are gone by now; recompute from the traslado.
            if (txt("TasaOCuota") != "0.160000" || txt("Impuesto") != "002")
                rotas << QStringLiteral("concepto %1: traslado no es IVA 16%").arg(conceptos - 1);
            suma_iva += num("Importe");
            if (!sat::iva_en_limites(num("Base"), num("Importe")))
                rotas << QStringLiteral("concepto %1: IVA fuera de su base").arg(conceptos - 1);
        } else if (n == QLatin1String("Impuestos") && !en_concepto && a.hasAttribute(QLatin1String("TotalImpuestosTrasladados"))) {
            en_impuestos_globales = true;
            trasladados = num("TotalImpuestosTrasladados");
        }
    }
    if (r.hasError()) rotas << QStringLiteral("XML: ") + r.errorString();
    if (!vio_comprobante || !vio_receptor || !en_impuestos_globales) rotas << "faltan nodos";
    if (conceptos != conceptos_esperados) rotas << QStringLiteral("%1 conceptos").arg(conceptos);
    // From here the header must match the sums of the concepts. The tolerance is under a cent, so
    // rounding the tax on the whole is not accepted: three concepts of 0.53 with IVA 0.08 each
    // need 0.24, although 16% of 1.59 rounds to 0.25.
    if (!cerca(subtotal, suma_importes, 0.001)) rotas << "SubTotal";
    if (!cerca(descuento, suma_descuentos, 0.001)) rotas << "Descuento";
    if (!cerca(trasladados, suma_iva, 0.001)) rotas << "TotalImpuestosTrasladados";
    if (!cerca(total, subtotal - descuento + trasladados, 0.001)) rotas << "Total no suma";
    // The sums above only prove the invoice consistent with itself; this ties it to the money
    // received, with no cent of slack.
    if (sat::centavos(total) != sat::centavos(total_cobrado))
        rotas << QStringLiteral("Total %1 vs cobrado %2").arg(total, 0, 'f', 2).arg(total_cobrado, 0, 'f', 2);
    return rotas;
}
