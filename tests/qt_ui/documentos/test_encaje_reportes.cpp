// The balance, book and log pages inside the real main window at 1366x768 with the sidebar open:
// no scroll bar on either axis, in both themes, and nothing squeezed out of sight.
#include "comun/bd_temporal.h"

#include "qt_ui/documentos/administracion_qt.h"
#include "qt_ui/dobles_ventana.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/documentos/reportes_qt.h"
#include "qt_ui/principal/ventana_qt.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTest>

namespace {

class EncajeEnLaVentana : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        reloj::fijar(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    }
    const TodasLasPantallas pantallas;
};

// What the view's delegate leaves for a cell's text (the style's margin on each side).
int ancho_para_texto(QTableView* t, int columna) {
    const int margen = t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
    return t->columnWidth(columna) - 2 * margen;
}

TEST_F(EncajeEnLaVentana, BalanceLibroYBitacoraCabenSinBarrasEn1366x768) {
    const Fila admin = *db->obtener_empleado(db->crear_empleado("ana", "clave1", "Ana López Ruiz", true));
    db->cargar_bd_ejemplo();
    // An inventory of over a million pesos: its figure is longer than a third of the grid.
    db->agregar_producto("V1", "Vacuna séxtuple", "", "Vacunas", 1234.56, 1500.0, 1000, 5, "", "", "");
    db->registrar_auditoria("ana", "CERRAR_INTERNAMIENTO", "internamientos", 1,
                            QStringLiteral("Alta de Firulais tras tres días en observación por vómito y fiebre"));
    for (const bool oscuro : {false, true}) {
        VentanaPrincipal v(*db, admin, oscuro);
        v.resize(1366, 768);
        v.show();
        ASSERT_FALSE(v.plegado);
        for (const QString id : {"reportes", "controlados", "auditoria"}) {
            v.mostrar(id);
            QCoreApplication::processEvents();
            auto* marco = qobject_cast<QScrollArea*>(v.paginas->currentWidget());
            ASSERT_TRUE(marco) << id.toStdString();
            const QString caso = id + (oscuro ? " oscuro" : " claro");
            EXPECT_FALSE(marco->horizontalScrollBar()->isVisible()) << caso.toStdString();
            EXPECT_FALSE(marco->verticalScrollBar()->isVisible()) << caso.toStdString();
            if (auto* balance = qobject_cast<TabReportes*>(v.pantalla(id))) {
                // The page asks for its least height: each figure must still get all its lines.
                for (QLabel* cifra : balance->ui.cifras)
                    EXPECT_GE(cifra->height(), cifra->heightForWidth(cifra->width())) << cifra->text().toStdString();
            }
        }
        auto* bitacora = qobject_cast<TabAuditoria*>(v.pantalla("auditoria"));
        ASSERT_TRUE(bitacora);
        // The search box keeps the width it asks for, and the time of each entry shows whole.
        EXPECT_GE(bitacora->busqueda->width(), bitacora->busqueda->sizeHint().width());
        const QString fecha = bitacora->tabla->model()->index(0, 0).data().toString();
        ASSERT_EQ(fecha.size(), 19) << fecha.toStdString();
        EXPECT_GE(ancho_para_texto(bitacora->tabla, 0), bitacora->tabla->fontMetrics().horizontalAdvance(fecha));
    }
}

}  // namespace
