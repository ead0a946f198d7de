#pragma once
// The sample catalogue of a new installation. Rows are linked by name, not id: a product names its
// supplier, a pet its owner. It holds no employees: a password fixed in the program would be a risk.
#include <QList>
#include <QString>

namespace datos_ejemplo {

struct ProveedorEjemplo {
    QString nombre, contacto, telefono, correo, direccion, notas;
};

struct ProductoEjemplo {
    QString codigo, nombre, descripcion, categoria, tipo_producto;
    double precio_costo, precio_venta;
    int stock, stock_minimo;
    QString fecha_vencimiento;  // empty: no expiry
    QString lote;
    bool es_controlado;
    QString proveedor_nombre;
};

struct ClienteEjemplo {
    QString nombre, telefono, correo, direccion;
    int descuento;
};

struct MascotaEjemplo {
    QString duenio, nombre, especie, raza, sexo, fecha_nacimiento, color_senas;
    double peso_kg;
    bool esterilizado;
    QString microchip, alergias, notas;
};

struct DoctorEjemplo {
    QString nombre_completo, especialidad, telefono, cedula;
};

struct ServicioEjemplo {
    QString nombre, categoria;
    double costo;
    int duracion_minutos;
    double comision_porcentaje, costo_estimado;
};

extern const QList<ProveedorEjemplo> PROVEEDORES_EJEMPLO;
extern const QList<ProductoEjemplo> PRODUCTOS_EJEMPLO;
extern const QList<ClienteEjemplo> CLIENTES_EJEMPLO;
extern const QList<MascotaEjemplo> MASCOTAS_EJEMPLO;
extern const QList<DoctorEjemplo> DOCTORES_EJEMPLO;
extern const QList<ServicioEjemplo> SERVICIOS_EJEMPLO;

}  // namespace datos_ejemplo
