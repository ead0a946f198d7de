"""The phone's side of the link, for the tests: Python's Fernet seals and opens what the computer does.

Commands (input on stdin, output on stdout):
  llave_de_qr            QR text -> the envelope key derived from its `clave`
  abrir LLAVE            envelope -> payload (plain JSON)
  sellar LLAVE TIPO      payload -> envelope
  canonico               JSON -> canonical JSON text
  huella                 snapshot -> {"huella": fingerprint computed here}
  bandeja LLAVE FECHA    snapshot -> inbox envelope with the ten kinds of operation
  red HOST FECHA         QR text -> over HTTP: /quien, the snapshot (then "sin_cambios" with its
                         fingerprint), the inbox delivered twice; a summary of what came back
"""
import base64
import hashlib
import http.client
import json
import sys

from cryptography.fernet import Fernet, InvalidToken


def canonico(datos):
    return json.dumps(datos, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def llave(clave):
    return base64.urlsafe_b64encode(hashlib.sha256(clave.encode("utf-8")).digest()).decode("ascii")


def abrir(llave_texto, sobre):
    return json.loads(Fernet(llave_texto.encode()).decrypt(sobre["carga"].encode()).decode("utf-8"))


def sellar(llave_texto, tipo, datos):
    carga = Fernet(llave_texto.encode()).encrypt(canonico(datos).encode("utf-8")).decode("ascii")
    return {"tipo": tipo, "version": 1, "cifrado": {"kdf": "sha256-directo"}, "carga": carga}


def huella(foto):
    resto = {k: v for k, v in foto.items() if k not in ("huella", "generada")}
    return hashlib.sha256(canonico(resto).encode("utf-8")).hexdigest()


def bandeja(foto, fecha):
    """Ten kinds, as a phone would send them after a day's work offline."""
    cliente = foto["clientes"][0]
    mascota = foto["mascotas"][0]
    servicio = foto["servicios"][0]
    citas = [c for c in foto["citas"] if c["estado"] == "Programada"]
    otra = citas[0]
    producto = [p for p in foto["productos"] if p["controla_stock"] and not p["es_controlado"]][0]
    controlado = [p for p in foto["productos"] if p["es_controlado"]][0]
    atiende = otra["atiende"]
    ops = [
        {"uuid": "tel-op-0001", "tipo": "cliente_nuevo", "creada": fecha + " 09:00:00",
         "datos": {"nombre": "Rosa Ñúñez", "telefono": "55 1234 0001", "correo": "rosa@ejemplo.mx", "direccion": ""}},
        {"uuid": "tel-op-0002", "tipo": "mascota_nueva", "creada": fecha + " 09:01:00",
         "cliente": {"uuid": "tel-op-0001"},
         "datos": {"nombre": "Pelusa", "especie": "Gato", "sexo": "Hembra", "fecha_nacimiento": "2024-01-15",
                   "peso_kg": 3.5, "esterilizado": True}},
        {"uuid": "tel-op-0003", "tipo": "cliente_modificado", "creada": fecha + " 09:02:00",
         "cliente": {"id": cliente["id"]},
         "antes": {"nombre": cliente["nombre"], "telefono": cliente["telefono"], "correo": cliente["correo"],
                   "direccion": cliente["direccion"]},
         "datos": {"nombre": cliente["nombre"], "telefono": cliente["telefono"], "correo": "nuevo@ejemplo.mx",
                   "direccion": cliente["direccion"]}},
        {"uuid": "tel-op-0004", "tipo": "mascota_modificada", "creada": fecha + " 09:03:00",
         "mascota": {"id": mascota["id"]}, "antes": {"peso_kg": mascota["peso_kg"]}, "datos": {"peso_kg": 12.25}},
        {"uuid": "tel-op-0005", "tipo": "cita_nueva", "creada": fecha + " 09:04:00",
         "cliente": {"uuid": "tel-op-0001"}, "mascota": {"uuid": "tel-op-0002"},
         "datos": {"nombre_cliente": "", "telefono": "", "servicio_id": servicio["id"], "atiende": atiende,
                   "fecha": otra["fecha"], "hora": otra["hora"], "duracion": 30, "notas": "Vacuna"}},
        {"uuid": "tel-op-0006", "tipo": "cita_movida", "creada": fecha + " 09:05:00",
         "cita": {"id": citas[1]["id"]},
         "antes": {"fecha": citas[1]["fecha"], "hora": citas[1]["hora"], "atiende": citas[1]["atiende"]},
         "datos": {"fecha": citas[1]["fecha"], "hora": "18:00"}},
        {"uuid": "tel-op-0007", "tipo": "cita_estado", "creada": fecha + " 09:06:00",
         "cita": {"id": citas[2]["id"]}, "estado": "Cancelada"},
        {"uuid": "tel-op-0008", "tipo": "venta", "creada": fecha + " 09:07:00",
         "cliente": {"id": cliente["id"]}, "mascota": {"id": mascota["id"]},
         "datos": {"metodo_pago": "Efectivo", "total": 2 * producto["precio"] + controlado["precio"] + 150.0,
                   "recibido": 1000.0, "nombre_cliente": cliente["nombre"], "folio": "T-0008",
                   "renglones": [
                       {"tipo": "producto", "nombre": producto["nombre"], "cantidad": 2, "precio": producto["precio"],
                        "producto": {"id": producto["id"]}},
                       {"tipo": "producto", "nombre": controlado["nombre"], "cantidad": 1,
                        "precio": controlado["precio"], "producto": {"id": controlado["id"]}},
                       {"tipo": "traslado", "nombre": "Traslado a domicilio", "cantidad": 1, "precio": 150.0}],
                   "receta": {"motivo": "Revisión", "diagnostico": "Otitis", "tratamiento": "Gotas",
                              "indicaciones": "Cada 12 h", "peso_kg": 12.3, "temperatura": 38.5,
                              "proxima_revision": "2030-01-10", "doctor_id": foto["doctores"][0]["id"]}}},
        {"uuid": "tel-op-0009", "tipo": "producto_nuevo", "creada": fecha + " 09:08:00",
         "datos": {"nombre": "Collar reflejante", "codigo": "TEL-COLLAR-1", "categoria": "accesorios",
                   "precio_costo": 40, "precio_venta": 95.5, "stock": 6, "stock_minimo": 2}},
        {"uuid": "tel-op-0010", "tipo": "producto_entrada", "creada": fecha + " 09:09:00",
         "producto": {"uuid": "tel-op-0009"}, "datos": {"cantidad": 4, "motivo": ""}},
        {"uuid": "tel-op-0011", "tipo": "cliente_nuevo", "creada": fecha + " 09:10:00",
         "datos": {"nombre": "Sin Teléfono", "telefono": "123"}},
    ]
    return {"telefono": "Moto de Ana", "usuario": foto["atienden"][0]["usuario"], "operaciones": ops}


def pedir(host, puerto, metodo, ruta, cuerpo=None):
    conexion = http.client.HTTPConnection(host, puerto, timeout=60)
    datos = None if cuerpo is None else json.dumps(cuerpo).encode("utf-8")
    conexion.request(metodo, ruta, body=datos, headers={"Content-Type": "application/json"})
    r = conexion.getresponse()
    texto = r.read().decode("utf-8")
    conexion.close()
    return r.status, r.version, json.loads(texto)


def red(host, fecha, qr_texto):
    """A phone's visit: what the QR says, then the three requests the app makes, as the app makes them."""
    qr = json.loads(qr_texto)
    k = llave(qr["clave"])
    puerto = qr["puerto"]
    resumen = {}
    estado, version, quien = pedir(host, puerto, "GET", "/quien")
    resumen["quien"] = {"estado": estado, "version_http": version, "cuerpo": quien}
    estado, _, sobre = pedir(host, puerto, "POST", "/movil/foto", sellar(k, "movil_pedido", {}))
    foto = abrir(k, sobre)
    resumen["foto"] = {"estado": estado, "tipo": sobre["tipo"], "huella": foto["huella"],
                       "huella_aqui": huella(foto), "clientes": len(foto["clientes"])}
    estado, _, sobre = pedir(host, puerto, "POST", "/movil/foto", sellar(k, "movil_pedido", {"huella": foto["huella"]}))
    resumen["sin_cambios"] = {"estado": estado, "respuesta": abrir(k, sobre)}
    sobre_bandeja = sellar(k, "movil_bandeja", bandeja(foto, fecha))
    estado, _, sobre = pedir(host, puerto, "POST", "/movil/bandeja", sobre_bandeja)
    resumen["acuse"] = {"estado": estado, "tipo": sobre["tipo"], "cuerpo": abrir(k, sobre)}
    estado, _, sobre = pedir(host, puerto, "POST", "/movil/bandeja", sobre_bandeja)
    resumen["otra_vez"] = {"estado": estado, "cuerpo": abrir(k, sobre)}
    return resumen


def main():
    orden = sys.argv[1]
    entrada = sys.stdin.read()
    if orden == "llave_de_qr":
        print(llave(json.loads(entrada)["clave"]))
    elif orden == "abrir":
        try:
            print(json.dumps(abrir(sys.argv[2], json.loads(entrada)), ensure_ascii=False))
        except InvalidToken:
            sys.exit(3)
    elif orden == "sellar":
        print(json.dumps(sellar(sys.argv[2], sys.argv[3], json.loads(entrada))))
    elif orden == "canonico":
        sys.stdout.write(canonico(json.loads(entrada)))
    elif orden == "huella":
        print(json.dumps({"huella": huella(json.loads(entrada))}))
    elif orden == "bandeja":
        print(json.dumps(sellar(sys.argv[2], "movil_bandeja", bandeja(json.loads(entrada), sys.argv[3]))))
    elif orden == "red":
        print(json.dumps(red(sys.argv[2], sys.argv[3], entrada), ensure_ascii=False))
    else:
        sys.exit(2)


if __name__ == "__main__":
    main()
