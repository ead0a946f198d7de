/*
 * Calls the registration function of each screen and menu module on one registry. It has to run
 * before the main window is built: a sidebar id without a factory gets a placeholder page, and a
 * menu id without an opener only shows a notice. A new module needs its header included here as
 * well as its call.
 */
#include "qt_ui/principal/todas_las_pantallas_qt.h"

#include "qt_ui/ajustes/configuracion_qt.h"
#include "qt_ui/ajustes/integraciones_qt.h"
#include "qt_ui/ajustes/mantenimiento_qt.h"
#include "qt_ui/clinica/agenda_qt.h"
#include "qt_ui/clinica/doctores_qt.h"
#include "qt_ui/clinica/hospital_qt.h"
#include "qt_ui/clinica/personas_qt.h"
#include "qt_ui/documentos/administracion_qt.h"
#include "qt_ui/documentos/reportes_qt.h"
#include "qt_ui/documentos/ticket_qt.h"
#include "qt_ui/documentos/ver_qt.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/mostrador/cobros_qt.h"
#include "qt_ui/mostrador/historial_ventas_qt.h"
#include "qt_ui/mostrador/promociones_qt.h"
#include "qt_ui/movil/tazumi_movil_qt.h"
#include "qt_ui/principal/atajos_qt.h"
#include "qt_ui/trastienda/catalogo_qt.h"
#include "qt_ui/trastienda/compras_qt.h"
#include "qt_ui/trastienda/empleados_qt.h"
#include "qt_ui/trastienda/proveedores_qt.h"
#include "qt_ui/trastienda/servicios_qt.h"

namespace pantallas_qt {

// The caller supplies the registry to fill. The window looks factories and openers up by id later,
// so a module's place in this list does not decide where its button appears; GRUPOS in ventana_qt
// does that.
void registrar_todo(Registro& registro) {
    // One line per screen module, in sidebar order, and one per menu opener module.
    caja_qt::registrar(registro);
    catalogo_qt::registrar(registro);
    compras_qt::registrar(registro);
    proveedores_qt::registrar(registro);
    empleados_qt::registrar(registro);
    servicios_qt::registrar(registro);
    administracion_qt::registrar(registro);
    personas_qt::registrar(registro);
    agenda_qt::registrar(registro);
    doctores_qt::registrar(registro);
    hospital_qt::registrar(registro);
    configuracion_qt::registrar(registro);
    atajos_qt::registrar(registro);
    mantenimiento_qt::registrar(registro);
    integraciones_qt::registrar(registro);
    ticket_qt::registrar(registro);
    cobros_qt::registrar(registro);
    tazumi_movil_qt::registrar(registro);
    reportes_qt::registrar(registro);
    historial_ventas_qt::registrar(registro);
    promociones_qt::registrar(registro);
    ver_qt::registrar(registro);
}

}  // namespace pantallas_qt
