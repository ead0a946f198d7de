#pragma once
// Checks a stamped CFDI 4.0 XML against the rules the invoice must keep; returns the broken ones.
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <cmath>

struct ReceptorEsperado {
    QString rfc, nombre, uso, regimen, codigo_postal;
};

inline QStringList reglas_rotas_cfdi(const QString& xml, const QString& lugar_expedicion, const ReceptorEsperado& rec,
                                     const QList<double>& importes_cobrados) {
    QStringList rotas;
    const auto cerca = [](double a, double b, double tol) { return std::abs(a - b) <= tol + 1e-9; };
    QXmlStreamReader r(xml);
    double subtotal = 0, descuento = 0, trasladados = 0, total = 0;
    double suma_importes = 0, suma_descuentos = 0, suma_iva = 0;
    int conceptos = 0, traslados_concepto = 0;
    bool en_concepto = false, en_impuestos_globales = false;
    bool vio_comprobante = false, vio_receptor = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isEndElement() && r.name() == QLatin1String("Concepto")) {
            if (traslados_concepto != 1) rotas << QStringLiteral("concepto %1: %2 traslados").arg(conceptos).arg(traslados_concepto);
            en_concepto = false;
        }
        if (!r.isStartElement()) continue;
        const auto a = r.attributes();
        const auto num = [&](const char* k) { return a.value(QLatin1String(k)).toDouble(); };
        const auto txt = [&](const char* k) { return a.value(QLatin1String(k)).toString(); };
        const QStringView n = r.name();
        if (n == QLatin1String("Comprobante")) {
            vio_comprobante = true;
            if (txt("Version") != "4.0") rotas << "Version";
            if (txt("TipoDeComprobante") != "I") rotas << "TipoDeComprobante";
            if (txt("Exportacion") != "01") rotas << "Exportacion";
            if (txt("LugarExpedicion") != lugar_expedicion) rotas << "LugarExpedicion";
            if (txt("FormaPago") != "01") rotas << "FormaPago";
            if (txt("MetodoPago") != "PUE") rotas << "MetodoPago";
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
            ++conceptos;
        } else if (n == QLatin1String("Traslado") && en_concepto) {
            ++traslados_concepto;
            // The concept's own attributes are gone by now; recompute from the traslado.
            if (txt("TasaOCuota") != "0.160000" || txt("Impuesto") != "002")
                rotas << QStringLiteral("concepto %1: traslado no es IVA 16%").arg(conceptos - 1);
            suma_iva += num("Importe");
            if (!cerca(num("Importe"), std::round(num("Base") * 16) / 100, 0.01))
                rotas << QStringLiteral("concepto %1: IVA fuera de su base").arg(conceptos - 1);
        } else if (n == QLatin1String("Impuestos") && !en_concepto && a.hasAttribute(QLatin1String("TotalImpuestosTrasladados"))) {
            en_impuestos_globales = true;
            trasladados = num("TotalImpuestosTrasladados");
        }
    }
    if (r.hasError()) rotas << QStringLiteral("XML: ") + r.errorString();
    if (!vio_comprobante || !vio_receptor || !en_impuestos_globales) rotas << "faltan nodos";
    if (conceptos != importes_cobrados.size()) rotas << QStringLiteral("%1 conceptos").arg(conceptos);
    if (!cerca(subtotal, suma_importes, 0.001)) rotas << "SubTotal";
    if (!cerca(descuento, suma_descuentos, 0.001)) rotas << "Descuento";
    if (!cerca(trasladados, suma_iva, 0.001)) rotas << "TotalImpuestosTrasladados";
    if (!cerca(total, subtotal - descuento + trasladados, 0.001)) rotas << "Total no suma";
    double cobrado = 0;
    for (double x : importes_cobrados) cobrado += x;
    if (!cerca(total, cobrado, 0.01 * importes_cobrados.size())) rotas << QStringLiteral("Total %1 vs cobrado %2").arg(total).arg(cobrado);
    return rotas;
}
