<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr_TR">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About</source>
        <translation>Hakkında</translation>
    </message>
    <message>
        <source>IMU Configuration Interface</source>
        <translation>IMU Yapılandırma Arayüzü</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Sürüm %1</translation>
    </message>
    <message>
        <source>© %1 Veyra Robotics. All rights reserved.</source>
        <translation>© %1 Veyra Robotics. Tüm hakları saklıdır.</translation>
    </message>
    <message>
        <source>Veyra Robotics - Motion sensing for robots</source>
        <translation>Veyra Robotics - Robotlar için hareket algılama</translation>
    </message>
    <message>
        <source>Website: &lt;a href=&quot;https://www.example.com&quot;&gt;www.example.com&lt;/a&gt;</source>
        <translation>Web sitesi: &lt;a href=&quot;https://www.example.com&quot;&gt;www.example.com&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Email: &lt;a href=&quot;mailto:info@example.com&quot;&gt;info@example.com&lt;/a&gt;</source>
        <translation>E-posta: &lt;a href=&quot;mailto:info@example.com&quot;&gt;info@example.com&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Phone: &lt;a href=&quot;tel:+15555550123&quot;&gt;+1 555 555 0123&lt;/a&gt;</source>
        <translation>Telefon: &lt;a href=&quot;tel:+15555550123&quot;&gt;+1 555 555 0123&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Addresses:
Head Office: 100 Example Street, Suite 200, Springfield, USA
Research Centre: 42 Sample Avenue, Technopark Block B, Ankara, Türkiye</source>
        <translation>Adresler:
Merkez Ofis: 100 Example Street, Suite 200, Springfield, ABD
Ar-Ge Merkezi: 42 Sample Avenue, Teknopark B Blok, Ankara, Türkiye</translation>
    </message>
    <message>
        <source>OpenGL renderer: unknown</source>
        <translation>OpenGL çizici: bilinmiyor</translation>
    </message>
    <message>
        <source>OpenGL renderer: %1</source>
        <translation>OpenGL çizici: %1</translation>
    </message>
    <message>
        <source>OpenGL renderer: %1 — software, the 3D view draws at most %2 frames a second</source>
        <translation>OpenGL çizici: %1 — yazılım tabanlı, 3B görünüm saniyede en çok %2 kare çizer</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
</context>
<context>
    <name>DeviceInfoDialog</name>
    <message>
        <source>Device Info</source>
        <translation>Cihaz Bilgisi</translation>
    </message>
    <message>
        <source>Baud Rate</source>
        <translation>Baud Hızı</translation>
    </message>
    <message>
        <source>COM Port</source>
        <translation>COM Portu</translation>
    </message>
    <message>
        <source>Serial No (S/N)</source>
        <translation>Seri No (S/N)</translation>
    </message>
    <message>
        <source>Firmware Version</source>
        <translation>Donanım Yazılımı Sürümü</translation>
    </message>
    <message>
        <source>Received from device</source>
        <translation>Cihazdan alınan</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
    <message>
        <source>Data rate: %1 Hz</source>
        <translation>Veri hızı: %1 Hz</translation>
    </message>
    <message>
        <source>Outputs: 0x%1</source>
        <translation>Çıkışlar: 0x%1</translation>
    </message>
    <message>
        <source>The device is not answering.</source>
        <translation>Cihaz yanıt vermiyor.</translation>
    </message>
</context>
<context>
    <name>HelpDialog</name>
    <message>
        <source>Help</source>
        <translation>Yardım</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
    <message>
        <source>IMU Configuration Interface - User Guide</source>
        <translation>IMU Yapılandırma Arayüzü - Kullanım Kılavuzu</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;h3&gt;Getting Started&lt;/h3&gt;&lt;p&gt;&lt;b&gt;1. Scanning for Devices&lt;/b&gt;&lt;br/&gt;Go to &lt;i&gt;Connection → Scan for Devices&lt;/i&gt; to search for available IMU devices on USB serial ports.&lt;/p&gt;&lt;p&gt;&lt;b&gt;2. Connecting to a Device&lt;/b&gt;&lt;br/&gt;After scanning, go to &lt;i&gt;Connection → Connect&lt;/i&gt; and select your device from the list. The application detects the correct baud rate automatically.&lt;/p&gt;&lt;p&gt;&lt;b&gt;3. Viewing Device Data&lt;/b&gt;&lt;br/&gt;Once connected, real-time sensor data is displayed in the main window:&lt;/p&gt;&lt;ul&gt;&lt;li&gt;&lt;b&gt;Quaternion (unitless):&lt;/b&gt; Orientation in quaternion format (x, y, z, w)&lt;/li&gt;&lt;li&gt;&lt;b&gt;Euler Angles (°):&lt;/b&gt; Roll, pitch, and yaw angles in degrees&lt;/li&gt;&lt;li&gt;&lt;b&gt;Covariance (rad²):&lt;/b&gt; Orientation uncertainty&lt;/li&gt;&lt;li&gt;&lt;b&gt;Magnetic Field (unitless):&lt;/b&gt; Calibrated magnetometer readings&lt;/li&gt;&lt;li&gt;&lt;b&gt;Linear Acceleration (m/s²):&lt;/b&gt; Acceleration without gravity&lt;/li&gt;&lt;li&gt;&lt;b&gt;Angular Rate (rad/s):&lt;/b&gt; Rotational velocity&lt;/li&gt;&lt;li&gt;&lt;b&gt;Pressure (hPa):&lt;/b&gt; Barometric pressure reading&lt;/li&gt;&lt;/ul&gt;&lt;h3&gt;Configuration&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Device Settings&lt;/b&gt;&lt;br/&gt;Go to &lt;i&gt;Settings → Open Settings&lt;/i&gt; to access:&lt;/p&gt;&lt;ul&gt;&lt;li&gt;&lt;b&gt;Serial Port Settings:&lt;/b&gt; Baud rate; the line is always 8N1 (8 data bits, no parity, 1 stop bit)&lt;/li&gt;&lt;li&gt;&lt;b&gt;Output Selection:&lt;/b&gt; Choose which data streams to enable&lt;/li&gt;&lt;li&gt;&lt;b&gt;Data Rate:&lt;/b&gt; Set the output frequency (50 Hz to 1000 Hz)&lt;/li&gt;&lt;li&gt;&lt;b&gt;Presets:&lt;/b&gt; Quick configuration templates for common use cases&lt;/li&gt;&lt;/ul&gt;&lt;p&gt;&lt;b&gt;Magnetometer Calibration&lt;/b&gt;&lt;br/&gt;Go to &lt;i&gt;Settings → Magnetometer Calibration&lt;/i&gt; to calibrate the magnetic sensor:&lt;/p&gt;&lt;ol&gt;&lt;li&gt;Click &lt;b&gt;Start Calibration&lt;/b&gt;&lt;/li&gt;&lt;li&gt;Rotate the IMU slowly in all directions to collect data points&lt;/li&gt;&lt;li&gt;Click &lt;b&gt;Stop Calibration&lt;/b&gt; when sufficient samples are collected&lt;/li&gt;&lt;li&gt;Click &lt;b&gt;Apply Calibration&lt;/b&gt; to compute and apply the calibration parameters&lt;/li&gt;&lt;li&gt;Click &lt;b&gt;Save to Device&lt;/b&gt; to store the calibration permanently&lt;/li&gt;&lt;/ol&gt;&lt;h3&gt;Visualization&lt;/h3&gt;&lt;p&gt;The main window provides two real-time visualization modes:&lt;/p&gt;&lt;ul&gt;&lt;li&gt;&lt;b&gt;3D Orientation Display:&lt;/b&gt; Shows IMU orientation in 3D space&lt;/li&gt;&lt;li&gt;&lt;b&gt;RPY Graph:&lt;/b&gt; Plots roll, pitch, and yaw angles over time&lt;/li&gt;&lt;/ul&gt;&lt;h3&gt;Additional Features&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Device Info&lt;/b&gt;&lt;br/&gt;View device information including firmware version, serial number, and current configuration via &lt;i&gt;Connection → Device Info&lt;/i&gt;.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Language Selection&lt;/b&gt;&lt;br/&gt;Switch between English and Turkish using the &lt;i&gt;Language&lt;/i&gt; menu.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Factory Reset&lt;/b&gt;&lt;br/&gt;In the Settings dialog, &lt;b&gt;Revert to Factory Settings&lt;/b&gt; restores the default configuration. The device must be restarted after this operation.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;h3&gt;Başlarken&lt;/h3&gt;&lt;p&gt;&lt;b&gt;1. Cihazları Tarama&lt;/b&gt;&lt;br/&gt;USB seri portlardaki kullanılabilir IMU cihazlarını aramak için &lt;i&gt;Bağlantı → Cihazları Tara&lt;/i&gt; menüsünü kullanın.&lt;/p&gt;&lt;p&gt;&lt;b&gt;2. Cihaza Bağlanma&lt;/b&gt;&lt;br/&gt;Taramadan sonra &lt;i&gt;Bağlantı → Bağlan&lt;/i&gt; menüsünü açın ve listeden cihazınızı seçin. Uygulama doğru baud hızını kendiliğinden bulur.&lt;/p&gt;&lt;p&gt;&lt;b&gt;3. Cihaz Verilerini Görüntüleme&lt;/b&gt;&lt;br/&gt;Bağlantı kurulduktan sonra gerçek zamanlı sensör verileri ana pencerede gösterilir:&lt;/p&gt;&lt;ul&gt;&lt;li&gt;&lt;b&gt;Kuaterniyon (birimsiz):&lt;/b&gt; Kuaterniyon biçiminde yönelim (x, y, z, w)&lt;/li&gt;&lt;li&gt;&lt;b&gt;Euler Açıları (°):&lt;/b&gt; Derece cinsinden yuvarlanma, yunuslama ve sapma açıları&lt;/li&gt;&lt;li&gt;&lt;b&gt;Kovaryans (rad²):&lt;/b&gt; Yönelim belirsizliği&lt;/li&gt;&lt;li&gt;&lt;b&gt;Manyetik Alan (birimsiz):&lt;/b&gt; Kalibre edilmiş manyetometre okumaları&lt;/li&gt;&lt;li&gt;&lt;b&gt;Doğrusal İvme (m/s²):&lt;/b&gt; Yerçekimi etkisi çıkarılmış ivme&lt;/li&gt;&lt;li&gt;&lt;b&gt;Açısal Hız (rad/s):&lt;/b&gt; Dönme hızı&lt;/li&gt;&lt;li&gt;&lt;b&gt;Basınç (hPa):&lt;/b&gt; Barometrik basınç okuması&lt;/li&gt;&lt;/ul&gt;&lt;h3&gt;Yapılandırma&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Cihaz Ayarları&lt;/b&gt;&lt;br/&gt;&lt;i&gt;Ayarlar → Ayarları Aç&lt;/i&gt; menüsünden şunlara ulaşabilirsiniz:&lt;/p&gt;&lt;ul&gt;&lt;li&gt;&lt;b&gt;Seri Port Ayarları:&lt;/b&gt; Baud hızı; hat her zaman 8N1 kullanır (8 veri biti, eşlik yok, 1 durdurma biti)&lt;/li&gt;&lt;li&gt;&lt;b&gt;Çıkış Seçimi:&lt;/b&gt; Hangi veri akışlarının etkin olacağını seçin&lt;/li&gt;&lt;li&gt;&lt;b&gt;Veri Hızı:&lt;/b&gt; Çıkış frekansını ayarlayın (50 Hz ile 1000 Hz arası)&lt;/li&gt;&lt;li&gt;&lt;b&gt;Hazır Ayarlar:&lt;/b&gt; Sık kullanılan durumlar için hızlı yapılandırma şablonları&lt;/li&gt;&lt;/ul&gt;&lt;p&gt;&lt;b&gt;Manyetometre Kalibrasyonu&lt;/b&gt;&lt;br/&gt;Manyetik sensörü kalibre etmek için &lt;i&gt;Ayarlar → Manyetometre Kalibrasyonu&lt;/i&gt; menüsünü açın:&lt;/p&gt;&lt;ol&gt;&lt;li&gt;&lt;b&gt;Kalibrasyonu Başlat&lt;/b&gt; düğmesine tıklayın&lt;/li&gt;&lt;li&gt;Veri noktaları toplamak için IMU&apos;yu her yöne yavaşça döndürün&lt;/li&gt;&lt;li&gt;Yeterli örnek toplandığında &lt;b&gt;Kalibrasyonu Durdur&lt;/b&gt; düğmesine tıklayın&lt;/li&gt;&lt;li&gt;Kalibrasyon parametrelerini hesaplayıp uygulamak için &lt;b&gt;Kalibrasyonu Uygula&lt;/b&gt; düğmesine tıklayın&lt;/li&gt;&lt;li&gt;Kalibrasyonu kalıcı olarak saklamak için &lt;b&gt;Cihaza Kaydet&lt;/b&gt; düğmesine tıklayın&lt;/li&gt;&lt;/ol&gt;&lt;h3&gt;Görselleştirme&lt;/h3&gt;&lt;p&gt;Ana pencerede iki gerçek zamanlı görselleştirme bulunur:&lt;/p&gt;&lt;ul&gt;&lt;li&gt;&lt;b&gt;3B Yönelim Gösterimi:&lt;/b&gt; IMU&apos;nun yönelimini 3B uzayda gösterir&lt;/li&gt;&lt;li&gt;&lt;b&gt;RPY Grafiği:&lt;/b&gt; Yuvarlanma, yunuslama ve sapma açılarını zamana göre çizer&lt;/li&gt;&lt;/ul&gt;&lt;h3&gt;Ek Özellikler&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Cihaz Bilgisi&lt;/b&gt;&lt;br/&gt;Donanım yazılımı sürümü, seri numarası ve geçerli yapılandırma dahil cihaz bilgilerini &lt;i&gt;Bağlantı → Cihaz Bilgisi&lt;/i&gt; menüsünden görüntüleyin.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Dil Seçimi&lt;/b&gt;&lt;br/&gt;&lt;i&gt;Dil&lt;/i&gt; menüsünden İngilizce ile Türkçe arasında geçiş yapın.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Fabrika Ayarlarına Dönüş&lt;/b&gt;&lt;br/&gt;Ayarlar penceresindeki &lt;b&gt;Fabrika Ayarlarına Dön&lt;/b&gt; düğmesi varsayılan yapılandırmayı geri yükler. Bu işlemden sonra cihaz yeniden başlatılmalıdır.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Scan for devices</source>
        <translation>Cihazları tara</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Bağlan</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Bağlantıyı kes</translation>
    </message>
    <message>
        <source>This user guide</source>
        <translation>Bu kullanım kılavuzu</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Çıkış</translation>
    </message>
    <message>
        <source>Keyboard</source>
        <translation>Klavye</translation>
    </message>
    <message>
        <source>Alt and the underlined letter open a menu or press a button; in an open menu, the underlined letter alone chooses the entry.</source>
        <translation>Alt ile altı çizili harf bir menüyü açar veya bir düğmeye basar; açık bir menüde altı çizili harf tek başına öğeyi seçer.</translation>
    </message>
    <message>
        <source>Open a recording</source>
        <translation>Bir kaydı aç</translation>
    </message>
</context>
<context>
    <name>LinkHealthLine</name>
    <message>
        <source>Link: %1 kB/s, %2 frames/s, %3 dropped, line %4 % full</source>
        <translation>Bağlantı: %1 kB/s, %2 çerçeve/s, %3 kayıp, hat doluluğu %%4</translation>
    </message>
    <message>
        <source>Link: ROS 2, %1 frames/s</source>
        <translation>Bağlantı: ROS 2, %1 çerçeve/s</translation>
    </message>
</context>
<context>
    <name>MagnetoCalibrationDialog</name>
    <message>
        <source>From the recording: Start collects its raw magnetic field as it plays.</source>
        <translation>Kayıttan: Başlat, kayıt oynarken ham manyetik alanını toplar.</translation>
    </message>
    <message>
        <source>The recording was closed: no more samples come.</source>
        <translation>Kayıt kapatıldı: artık örnek gelmiyor.</translation>
    </message>
    <message>
        <source>Load, Apply and Save to Device need a device and are off; Export Samples… keeps the samples and the result in a file.</source>
        <translation>Yükle, Uygula ve Cihaza Kaydet bir cihaz gerektirir ve kapalıdır; Örnekleri Dışa Aktar… örnekleri ve sonucu bir dosyaya kaydeder.</translation>
    </message>
    <message>
        <source>Off while a recording plays: there is no device to talk to</source>
        <translation>Kayıt oynatılırken kullanılamaz: konuşulacak bir cihaz yok</translation>
    </message>
    <message>
        <source>The recording was closed: no more samples come</source>
        <translation>Kayıt kapatıldı: artık örnek gelmiyor</translation>
    </message>
    <message>
        <source>The recording has ended: Start plays it again from its beginning.</source>
        <translation>Kayıt sona erdi: Başlat onu baştan yeniden oynatır.</translation>
    </message>
    <message>
        <source>The recording has ended; the collection stops with it.</source>
        <translation>Kayıt sona erdi; toplama da onunla birlikte durdu.</translation>
    </message>
    <message>
        <source>The recording was closed; the collection stops with it.</source>
        <translation>Kayıt kapatıldı; toplama da onunla birlikte durdu.</translation>
    </message>
    <message>
        <source>Sent as shown: corrected = M · (raw + bias), M:</source>
        <translation>Gösterildiği gibi gönderilir: düzeltilmiş = M · (ham + ofset), M:</translation>
    </message>
    <message>
        <source>Bias uncertainty</source>
        <translation>Ofset belirsizliği</translation>
    </message>
    <message>
        <source>the field changed during the collection: collect again away from the change (a magnet, motor or metal moved)</source>
        <translation>toplama sırasında alan değişti: değişiklikten uzakta yeniden toplayın (bir mıknatıs, motor veya metal yer değiştirdi)</translation>
    </message>
    <message>
        <source>Samples used: %1, rejected: %2, repeats dropped: %3 · relative spread: %4 · bias uncertainty: %5 · passes: %6</source>
        <translation>Kullanılan örnek: %1, reddedilen: %2, atılan tekrar: %3 · bağıl yayılım: %4 · ofset belirsizliği: %5 · geçiş: %6</translation>
    </message>
    <message>
        <source> · the centre moved by %1 % of the radius between the halves</source>
        <translation> · merkez iki yarı arasında yarıçapın %%1 kadar kaydı</translation>
    </message>
    <message>
        <source>± %1 (%2 % of the radius)</source>
        <translation>± %1 (yarıçapın %%2)</translation>
    </message>
    <message>
        <source>No calibration to apply: collect or load samples first.</source>
        <translation>Uygulanacak kalibrasyon yok: önce örnek toplayın veya yükleyin.</translation>
    </message>
    <message>
        <source>Magnetometer Calibration</source>
        <translation>Manyetometre Kalibrasyonu</translation>
    </message>
    <message>
        <source>Calibration Parameters</source>
        <translation>Kalibrasyon Parametreleri</translation>
    </message>
    <message>
        <source>BiasX</source>
        <translation>OfsetX</translation>
    </message>
    <message>
        <source>BiasY</source>
        <translation>OfsetY</translation>
    </message>
    <message>
        <source>BiasZ</source>
        <translation>OfsetZ</translation>
    </message>
    <message>
        <source>ScaleX</source>
        <translation>ÖlçekX</translation>
    </message>
    <message>
        <source>ScaleY</source>
        <translation>ÖlçekY</translation>
    </message>
    <message>
        <source>ScaleZ</source>
        <translation>ÖlçekZ</translation>
    </message>
    <message>
        <source>Results Panel</source>
        <translation>Sonuç Paneli</translation>
    </message>
    <message>
        <source>AvgNorm</source>
        <translation>OrtNorm</translation>
    </message>
    <message>
        <source>StdDev</source>
        <translation>StdSapma</translation>
    </message>
    <message>
        <source>Samples</source>
        <translation>Örnekler</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Kalite</translation>
    </message>
    <message>
        <source>INFO</source>
        <translation>BİLGİ</translation>
    </message>
    <message>
        <source>&amp;Magnetic Field (Sphere 3D scatter plot)</source>
        <translation>&amp;Manyetik Alan (3B küre saçılım grafiği)</translation>
    </message>
    <message>
        <source>Start Calibration</source>
        <translation>Kalibrasyonu Başlat</translation>
    </message>
    <message>
        <source>Stop Calibration</source>
        <translation>Kalibrasyonu Durdur</translation>
    </message>
    <message>
        <source>Load Calibration</source>
        <translation>Kalibrasyonu Yükle</translation>
    </message>
    <message>
        <source>Apply Calibration</source>
        <translation>Kalibrasyonu Uygula</translation>
    </message>
    <message>
        <source>Save to Device</source>
        <translation>Cihaza Kaydet</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
    <message>
        <source>Good</source>
        <translation>İyi</translation>
    </message>
    <message>
        <source>Acceptable</source>
        <translation>Kabul edilebilir</translation>
    </message>
    <message>
        <source>Bad</source>
        <translation>Kötü</translation>
    </message>
    <message>
        <source>Serial error: %1</source>
        <translation>Seri port hatası: %1</translation>
    </message>
    <message>
        <source>Device error: %1</source>
        <translation>Cihaz hatası: %1</translation>
    </message>
    <message>
        <source>Calibration started...</source>
        <translation>Kalibrasyon başladı...</translation>
    </message>
    <message>
        <source>Calibration stopped.</source>
        <translation>Kalibrasyon durduruldu.</translation>
    </message>
    <message>
        <source>No samples collected!</source>
        <translation>Hiç örnek toplanmadı!</translation>
    </message>
    <message>
        <source>Final Quality: avg|p|=%1, std|p|=%2, N=%3, %4</source>
        <translation>Son Kalite: ort|p|=%1, std|p|=%2, N=%3, %4</translation>
    </message>
    <message>
        <source>Failed to apply calibration to device.</source>
        <translation>Kalibrasyon cihaza uygulanamadı.</translation>
    </message>
    <message>
        <source>Applied calibration: Bias = [%1, %2, %3], L = [%4, %5, %6, %7, %8, %9, %10, %11, %12]</source>
        <translation>Uygulanan kalibrasyon: Ofset = [%1, %2, %3], L = [%4, %5, %6, %7, %8, %9, %10, %11, %12]</translation>
    </message>
    <message>
        <source>Calibration saved to device flash.</source>
        <translation>Kalibrasyon cihazın flaş belleğine kaydedildi.</translation>
    </message>
    <message>
        <source>Failed to save calibration to device.</source>
        <translation>Kalibrasyon cihaza kaydedilemedi.</translation>
    </message>
    <message>
        <source>Reading %1 bytes ...</source>
        <translation>%1 bayt okunuyor ...</translation>
    </message>
    <message>
        <source>Reading block %1</source>
        <translation>Blok %1 okunuyor</translation>
    </message>
    <message>
        <source> Read failed</source>
        <translation> Okuma başarısız</translation>
    </message>
    <message>
        <source>Data load successful from device: %1 points</source>
        <translation>Cihazdan veri yükleme başarılı: %1 nokta</translation>
    </message>
    <message>
        <source>Export Samples…</source>
        <translation>Örnekleri Dışa Aktar…</translation>
    </message>
    <message>
        <source>Import Samples…</source>
        <translation>Örnekleri İçe Aktar…</translation>
    </message>
    <message>
        <source>a sample is not a finite number</source>
        <translation>bir örnek sonlu bir sayı değil</translation>
    </message>
    <message>
        <source>too few samples: collect at least 50</source>
        <translation>örnek sayısı çok az: en az 50 örnek toplayın</translation>
    </message>
    <message>
        <source>the fit is not a finite number</source>
        <translation>uydurma sonucu sonlu bir sayı değil</translation>
    </message>
    <message>
        <source>not an ellipsoid: turn the device about every axis</source>
        <translation>elipsoit değil: cihazı her eksen etrafında döndürün</translation>
    </message>
    <message>
        <source>did not converge</source>
        <translation>yakınsamadı</translation>
    </message>
    <message>
        <source>centre not determined: turn the device about every axis</source>
        <translation>merkez belirlenemedi: cihazı her eksen etrafında döndürün</translation>
    </message>
    <message>
        <source>coverage below 40 %: turn the device through more directions</source>
        <translation>kapsama yüzde 40&apos;ın altında: cihazı daha çok yöne döndürün</translation>
    </message>
    <message>
        <source>corrected magnitudes spread by 8 % or more</source>
        <translation>düzeltilmiş büyüklüklerin yayılımı yüzde 8 veya daha fazla</translation>
    </message>
    <message>
        <source>Bad (%1)</source>
        <translation>Kötü (%1)</translation>
    </message>
    <message>
        <source>Coverage: %1 % of directions</source>
        <translation>Kapsama: yönlerin %%1&apos;i</translation>
    </message>
    <message>
        <source>Coverage: %1 % of directions after %2</source>
        <translation>Kapsama: %2 sonunda yönlerin %%1&apos;i</translation>
    </message>
    <message>
        <source>Enough directions for a good calibration.</source>
        <translation>İyi bir kalibrasyon için yeterli yön var.</translation>
    </message>
    <message>
        <source>Turn the device slowly about every axis.</source>
        <translation>Cihazı her eksen etrafında yavaşça döndürün.</translation>
    </message>
    <message>
        <source>Largest gap around +Z: turn the device upside down.</source>
        <translation>En büyük boşluk +Z çevresinde: cihazı ters çevirin.</translation>
    </message>
    <message>
        <source>Largest gap around -Z: turn the device right side up.</source>
        <translation>En büyük boşluk -Z çevresinde: cihazı düz çevirin.</translation>
    </message>
    <message>
        <source>Largest gap around %1: tip the device&apos;s %1 side down.</source>
        <translation>En büyük boşluk %1 çevresinde: cihazın %1 tarafını aşağı eğin.</translation>
    </message>
    <message>
        <source>%1 % of the radius</source>
        <translation>yarıçapın %%1&apos;i</translation>
    </message>
    <message>
        <source>undetermined</source>
        <translation>belirsiz</translation>
    </message>
    <message>
        <source>%1, not converged</source>
        <translation>%1, yakınsamadı</translation>
    </message>
    <message>
        <source>Samples used: %1, rejected: %2 · relative spread: %3 · centre uncertainty: %4 · passes: %5</source>
        <translation>Kullanılan örnek: %1, reddedilen: %2 · bağıl yayılım: %3 · merkez belirsizliği: %4 · geçiş: %5</translation>
    </message>
    <message>
        <source>Collecting: %1 samples after %2</source>
        <translation>Toplanıyor: %2 sonunda %1 örnek</translation>
    </message>
    <message>
        <source>A result graded Bad is not applied.</source>
        <translation>Kötü olarak derecelendirilen sonuç uygulanmaz.</translation>
    </message>
    <message>
        <source>The device has no recorded samples.</source>
        <translation>Cihazda kayıtlı örnek yok.</translation>
    </message>
    <message>
        <source>Export Samples</source>
        <translation>Örnekleri Dışa Aktar</translation>
    </message>
    <message>
        <source>Import Samples</source>
        <translation>Örnekleri İçe Aktar</translation>
    </message>
    <message>
        <source>Sample files (*.txt *.csv)</source>
        <translation>Örnek dosyaları (*.txt *.csv)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Tüm dosyalar (*)</translation>
    </message>
    <message>
        <source>No samples to export.</source>
        <translation>Dışa aktarılacak örnek yok.</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 yazılamıyor: %2</translation>
    </message>
    <message>
        <source>Exported %1 samples to %2</source>
        <translation>%1 örnek %2 dosyasına aktarıldı</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>%1 okunamıyor: %2</translation>
    </message>
    <message>
        <source>%1: line %2 is not three numbers: %3</source>
        <translation>%1: %2. satır üç sayı değil: %3</translation>
    </message>
    <message>
        <source>%1: fewer than %2 samples</source>
        <translation>%1: %2 örnekten az</translation>
    </message>
    <message>
        <source>Imported %1 samples from %2</source>
        <translation>%2 dosyasından %1 örnek alındı</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>İptal edildi.</translation>
    </message>
    <message>
        <source>Coverage: unknown: the samples do not pin down a centre yet</source>
        <translation>Kapsama: bilinmiyor: örnekler henüz bir merkez belirlemiyor</translation>
    </message>
    <message>
        <source>Field radius</source>
        <translation>Alan yarıçapı</translation>
    </message>
    <message>
        <source>&amp;Start Calibration</source>
        <translation>Kalibrasyonu &amp;Başlat</translation>
    </message>
    <message>
        <source>S&amp;top Calibration</source>
        <translation>Kalibrasyonu &amp;Durdur</translation>
    </message>
    <message>
        <source>&amp;Load Calibration</source>
        <translation>Kalibrasyonu &amp;Yükle</translation>
    </message>
    <message>
        <source>&amp;Apply Calibration</source>
        <translation>Kalibrasyonu &amp;Uygula</translation>
    </message>
    <message>
        <source>Save to &amp;Device</source>
        <translation>&amp;Cihaza Kaydet</translation>
    </message>
    <message>
        <source>E&amp;xport Samples…</source>
        <translation>Örnekleri Dışa &amp;Aktar…</translation>
    </message>
    <message>
        <source>&amp;Import Samples…</source>
        <translation>Örnekleri &amp;İçe Aktar…</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Kapat</translation>
    </message>
    <message>
        <source>a sample is not a finite number: check the raw field output</source>
        <translation>bir örnek sonlu bir sayı değil: ham alan çıkışını denetleyin</translation>
    </message>
    <message>
        <source>the fit failed: turn the device slowly about every axis</source>
        <translation>uydurma başarısız: cihazı her eksen etrafında yavaşça döndürün</translation>
    </message>
    <message>
        <source>the fit did not settle: turn the device slowly about every axis</source>
        <translation>uydurma oturmadı: cihazı her eksen etrafında yavaşça döndürün</translation>
    </message>
    <message>
        <source>corrected magnitudes spread by 8 % or more: keep magnets and metal away and turn slowly</source>
        <translation>düzeltilmiş büyüklüklerin yayılımı yüzde 8 veya daha fazla: mıknatısları ve metali uzak tutun, yavaşça döndürün</translation>
    </message>
    <message>
        <source>the samples cover only %1 % of directions: turn the device about every axis</source>
        <translation>örnekler yönlerin yalnızca %%1&apos;ini kapsıyor: cihazı her eksen etrafında döndürün</translation>
    </message>
    <message>
        <source>%1, %2 rejected</source>
        <translation>%1, %2 reddedildi</translation>
    </message>
    <message>
        <source>Directions are covered; the grade says what to change.</source>
        <translation>Yönler kapsanıyor; neyin değişmesi gerektiğini derece söylüyor.</translation>
    </message>
    <message>
        <source>%1 ± %2</source>
        <translation>%1 ± %2</translation>
    </message>
    <message>
        <source>The offset is %1 times the field radius: a magnet or steel part may be near the sensor.</source>
        <translation>Ofset alan yarıçapının %1 katı: algılayıcının yakınında bir mıknatıs veya çelik parça olabilir.</translation>
    </message>
    <message>
        <source>Applied calibration: Bias = [%1, %2, %3], M = [%4, %5, %6, %7, %8, %9, %10, %11, %12]</source>
        <translation>Uygulanan kalibrasyon: Ofset = [%1, %2, %3], M = [%4, %5, %6, %7, %8, %9, %10, %11, %12]</translation>
    </message>
    <message>
        <source>Cancel Import</source>
        <translation>İçe Aktarmayı İptal Et</translation>
    </message>
    <message>
        <source>Reading %1 ...</source>
        <translation>%1 okunuyor ...</translation>
    </message>
    <message>
        <source>Reading %1: %2 %</source>
        <translation>%1 okunuyor: %%2</translation>
    </message>
    <message>
        <source>Reading %1: %2 kB</source>
        <translation>%1 okunuyor: %2 kB</translation>
    </message>
    <message>
        <source>Import of %1 cancelled.</source>
        <translation>%1 içe aktarımı iptal edildi.</translation>
    </message>
    <message>
        <source>Imported %1 samples from %2 (%3 rows without the raw field skipped)</source>
        <translation>%2 dosyasından %1 örnek içe aktarıldı (ham alanı olmayan %3 satır atlandı)</translation>
    </message>
    <message>
        <source>%1 is not a regular file: choose a file of samples.</source>
        <translation>%1 normal bir dosya değil: bir örnek dosyası seçin.</translation>
    </message>
    <message>
        <source>%1: line %2 is longer than %3 bytes: %4</source>
        <translation>%1: %2. satır %3 bayttan uzun: %4</translation>
    </message>
    <message>
        <source>%1: more than %2 samples</source>
        <translation>%1: %2 örnekten fazla</translation>
    </message>
    <message>
        <source>%1: line %2 is not text (NUL bytes): the file is binary or UTF-16; save it as UTF-8 text.</source>
        <translation>%1: %2. satır metin değil (NUL baytları): dosya ikili ya da UTF-16; UTF-8 metin olarak kaydedin.</translation>
    </message>
    <message>
        <source>%1: no column %2</source>
        <translation>%1: %2 sütunu yok</translation>
    </message>
    <message>
        <source>%1: the recording has no raw magnetic field: switch the raw field on in Settings before recording</source>
        <translation>%1: kayıtta ham manyetik alan yok: kaydetmeden önce Ayarlar&apos;da ham alanı açın</translation>
    </message>
    <message>
        <source>Matrix M, row %1, column %2</source>
        <translation>M matrisi, satır %1, sütun %2</translation>
    </message>
    <message>
        <source>Calibration log</source>
        <translation>Kalibrasyon günlüğü</translation>
    </message>
    <message>
        <source>Corrected samples on the unit sphere</source>
        <translation>Birim küre üzerindeki düzeltilmiş örnekler</translation>
    </message>
    <message>
        <source>Drag or use the arrow keys to turn the view; the wheel zooms.</source>
        <translation>Görünümü döndürmek için sürükleyin ya da ok tuşlarını kullanın; tekerlek yakınlaştırır.</translation>
    </message>
    <message>
        <source>Residual of every sample</source>
        <translation>Her örneğin artığı</translation>
    </message>
    <message>
        <source>Magnetic Field (Sphere 3D scatter plot)</source>
        <translation>Manyetik Alan (3B küre saçılım grafiği)</translation>
    </message>
</context>
<context>
    <name>MagnetoGLWidget</name>
    <message>
        <source>Corrected data</source>
        <translation>Düzeltilmiş veri</translation>
    </message>
    <message>
        <source>Missing directions (coverage %1 %)</source>
        <translation>Eksik yönler (kapsama %%1)</translation>
    </message>
    <message>
        <source>Rejected samples (%1)</source>
        <translation>Reddedilen örnekler (%1)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Fit the recording&apos;s raw magnetic field; nothing is sent to a device</source>
        <translation>Kalibrasyonu kaydın ham manyetik alanından hesapla; cihaza hiçbir şey gönderilmez</translation>
    </message>
    <message>
        <source>Not on this recording: it holds no raw magnetic field (the device&apos;s raw output was not recorded)</source>
        <translation>Bu kayıtta olmaz: kayıtta ham manyetik alan yok (cihazın ham çıkışı kaydedilmemiş)</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Araçlar</translation>
    </message>
    <message>
        <source>Noise Analysis…</source>
        <translation>Gürültü Analizi…</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Bağlı değil</translation>
    </message>
    <message>
        <source>Please connect to a device first.</source>
        <translation>Lütfen önce bir cihaza bağlanın.</translation>
    </message>
    <message>
        <source>Device error</source>
        <translation>Cihaz hatası</translation>
    </message>
    <message>
        <source>%1

The device reported: %2</source>
        <translation>%1

Cihazın bildirdiği: %2</translation>
    </message>
    <message>
        <source>The device information could not be read.</source>
        <translation>Cihaz bilgileri okunamadı.</translation>
    </message>
    <message>
        <source>The device settings could not be read or written.</source>
        <translation>Cihaz ayarları okunamadı veya yazılamadı.</translation>
    </message>
    <message>
        <source>Magnetometer Calibration</source>
        <translation>Manyetometre Kalibrasyonu</translation>
    </message>
    <message>
        <source>The device did not report its settings, so the calibration was not started.</source>
        <translation>Cihaz ayarlarını bildirmediği için kalibrasyon başlatılmadı.</translation>
    </message>
    <message>
        <source>The magnetometer calibration could not talk to the device.</source>
        <translation>Manyetometre kalibrasyonu cihazla iletişim kuramadı.</translation>
    </message>
    <message>
        <source>No USB serial ports found!</source>
        <translation>USB seri port bulunamadı!</translation>
    </message>
    <message>
        <source>Please run Scan first, no ports available.</source>
        <translation>Kullanılabilir port yok, lütfen önce tarama yapın.</translation>
    </message>
    <message>
        <source>Select Serial Port</source>
        <translation>Seri Port Seçin</translation>
    </message>
    <message>
        <source>Available Ports:</source>
        <translation>Kullanılabilir Portlar:</translation>
    </message>
    <message>
        <source>Connection cancelled</source>
        <translation>Bağlantı iptal edildi</translation>
    </message>
    <message>
        <source>Trying %1 @ %2 baud...</source>
        <translation>%1 @ %2 baud deneniyor...</translation>
    </message>
    <message>
        <source>Connection failed (no valid baud found)</source>
        <translation>Bağlantı başarısız (geçerli baud hızı bulunamadı)</translation>
    </message>
    <message>
        <source>Connected to %1 @ %2 baud</source>
        <translation>Bağlandı: %1 @ %2 baud</translation>
    </message>
    <message>
        <source>IMU Configuration Interface - Veyra Robotics</source>
        <translation>IMU Yapılandırma Arayüzü - Veyra Robotics</translation>
    </message>
    <message>
        <source>Status: Not connected</source>
        <translation>Durum: Bağlı değil</translation>
    </message>
    <message>
        <source>Data Rate: 0 Hz</source>
        <translation>Veri Hızı: 0 Hz</translation>
    </message>
    <message>
        <source>Device Data</source>
        <translation>Cihaz Verileri</translation>
    </message>
    <message>
        <source>Quaternion (unitless)</source>
        <translation>Kuaterniyon (birimsiz)</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Yok</translation>
    </message>
    <message>
        <source>Euler Angles (°)</source>
        <translation>Euler Açıları (°)</translation>
    </message>
    <message>
        <source>Covariance (rad²)</source>
        <translation>Kovaryans (rad²)</translation>
    </message>
    <message>
        <source>Magnetic Field (unitless)</source>
        <translation>Manyetik Alan (birimsiz)</translation>
    </message>
    <message>
        <source>Linear Acceleration (m/s²)</source>
        <translation>Doğrusal İvme (m/s²)</translation>
    </message>
    <message>
        <source>Angular Rate (rad/s)</source>
        <translation>Açısal Hız (rad/s)</translation>
    </message>
    <message>
        <source>Pressure (hPa)</source>
        <translation>Basınç (hPa)</translation>
    </message>
    <message>
        <source>Orientation Display</source>
        <translation>Yönelim Gösterimi</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Bağlantı</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ayarlar</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Dil</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Yardım</translation>
    </message>
    <message>
        <source>Scan for Devices</source>
        <translation>Cihazları Tara</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Bağlan</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Bağlantıyı Kes</translation>
    </message>
    <message>
        <source>Device Info</source>
        <translation>Cihaz Bilgisi</translation>
    </message>
    <message>
        <source>Open Settings</source>
        <translation>Ayarları Aç</translation>
    </message>
    <message>
        <source>User Guide</source>
        <translation>Kullanım Kılavuzu</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Hakkında</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Türkçe</source>
        <translation>Türkçe</translation>
    </message>
    <message>
        <source>Receiving %1 Hz</source>
        <translation>%1 Hz alınıyor</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Permission denied: add yourself to the dialout group</source>
        <translation>İzin verilmedi: kendinizi dialout grubuna ekleyin</translation>
    </message>
    <message>
        <source>No such device: check the cable and the port name</source>
        <translation>Böyle bir cihaz yok: kabloyu ve port adını kontrol edin</translation>
    </message>
    <message>
        <source>This is not a serial port</source>
        <translation>Bu bir seri port değil</translation>
    </message>
    <message>
        <source>The device was disconnected.</source>
        <translation>Cihazın bağlantısı kesildi.</translation>
    </message>
    <message>
        <source>Device disconnected</source>
        <translation>Cihazın bağlantısı kesildi</translation>
    </message>
    <message>
        <source>Reconnecting to %1…</source>
        <translation>%1 bağlantısı yeniden kuruluyor…</translation>
    </message>
    <message>
        <source>No data from the device for %1 s</source>
        <translation>%1 sn&apos;dir cihazdan veri gelmiyor</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Çıkış</translation>
    </message>
    <message>
        <source>Reset Settings…</source>
        <translation>Ayarları Sıfırla…</translation>
    </message>
    <message>
        <source>Forget the remembered language, window layout, port and folders</source>
        <translation>Hatırlanan dili, pencere düzenini, portu ve klasörleri unut</translation>
    </message>
    <message>
        <source>Connection status</source>
        <translation>Bağlantı durumu</translation>
    </message>
    <message>
        <source>Data rate</source>
        <translation>Veri hızı</translation>
    </message>
    <message>
        <source>Orientation view</source>
        <translation>Yönelim görünümü</translation>
    </message>
    <message>
        <source>The device&apos;s orientation in 3D; drag to turn the view.</source>
        <translation>Cihazın 3B yönelimi; görünümü döndürmek için sürükleyin.</translation>
    </message>
    <message>
        <source>Roll, pitch and yaw plot</source>
        <translation>Yuvarlanma, yunuslama ve sapma grafiği</translation>
    </message>
    <message>
        <source>Reset Settings</source>
        <translation>Ayarları Sıfırla</translation>
    </message>
    <message>
        <source>Forget the remembered language, window size and layout, last port and rate and the last folders? The next start is like the first one.</source>
        <translation>Hatırlanan dil, pencere boyutu ve düzeni, son port ve hızı ile son klasörler unutulsun mu? Bir sonraki başlangıç ilk başlangıç gibi olur.</translation>
    </message>
    <message>
        <source>Receiving %1 frames/s</source>
        <translation>%1 çerçeve/sn alınıyor</translation>
    </message>
    <message>
        <source>The device did not switch on its raw magnetic field, so the calibration was not started.</source>
        <translation>Cihaz ham manyetik alan çıkışını açmadı, bu yüzden kalibrasyon başlatılmadı.</translation>
    </message>
    <message>
        <source>The port is in use by another program (%1, process %2).</source>
        <translation>Port başka bir program tarafından kullanılıyor (%1, süreç %2).</translation>
    </message>
    <message>
        <source>The port is in use by another program.</source>
        <translation>Port başka bir program tarafından kullanılıyor.</translation>
    </message>
    <message>
        <source>Plot:</source>
        <translation>Grafik:</translation>
    </message>
    <message>
        <source>Save Diagnostics…</source>
        <translation>Tanılama Bilgilerini Kaydet…</translation>
    </message>
    <message>
        <source>Write the recent log, the versions and the settings to a file for a bug report</source>
        <translation>Hata bildirimi için son günlük kayıtlarını, sürümleri ve ayarları bir dosyaya yaz</translation>
    </message>
    <message>
        <source>Save Diagnostics</source>
        <translation>Tanılama Bilgilerini Kaydet</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>Metin dosyaları (*.txt)</translation>
    </message>
    <message>
        <source>Could not write %1:
%2</source>
        <translation>%1 yazılamadı:
%2</translation>
    </message>
    <message>
        <source>Diagnostics saved to %1</source>
        <translation>Tanılama bilgileri %1 dosyasına kaydedildi</translation>
    </message>
    <message>
        <source>Scan complete: %1</source>
        <translation>Tarama tamamlandı: %1</translation>
    </message>
    <message>
        <source>Window:</source>
        <translation>Süre:</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Duraklat</translation>
    </message>
    <message>
        <source>Open Recording</source>
        <translation>Kaydı Aç</translation>
    </message>
    <message>
        <source>Recordings (*.csv *.imucap *.mcap);;All files (*)</source>
        <translation>Kayıtlar (*.csv *.imucap *.mcap);;Tüm dosyalar (*)</translation>
    </message>
    <message>
        <source>%1 cannot be played: %2</source>
        <translation>%1 oynatılamıyor: %2</translation>
    </message>
    <message>
        <source>%1 is damaged: %2 (played up to there)</source>
        <translation>%1 bozuk: %2 (oraya kadar oynatıldı)</translation>
    </message>
    <message>
        <source>Playing recording %1; device commands are off until it is closed</source>
        <translation>%1 kaydı oynatılıyor; kapatılana kadar cihaz komutları kapalı</translation>
    </message>
    <message>
        <source>Open &amp;Recording…</source>
        <translation>Kaydı &amp;Aç…</translation>
    </message>
    <message>
        <source>Play a CSV, raw capture or MCAP recording in the window (or drop it on the window)</source>
        <translation>Bir CSV, ham yakalama veya MCAP kaydını pencerede oynat (ya da pencereye bırak)</translation>
    </message>
    <message>
        <source>Not while a recording plays: close it (or connect) to use the device</source>
        <translation>Bir kayıt oynatılırken olmaz: cihazı kullanmak için kaydı kapatın (ya da bağlanın)</translation>
    </message>
    <message>
        <source>The device did not confirm the zero threshold (%1)</source>
        <translation>Cihaz sıfır eşiğini doğrulamadı (%1)</translation>
    </message>
    <message>
        <source>Publish to ROS 2</source>
        <translation>ROS 2'ye Yayınla</translation>
    </message>
    <message>
        <source>Publish the connected device's values as ROS 2 topics over DDS</source>
        <translation>Bağlı cihazın değerlerini DDS üzerinden ROS 2 konuları olarak yayınla</translation>
    </message>
    <message>
        <source>Watch ROS 2 Topic…</source>
        <translation>ROS 2 Konusunu İzle…</translation>
    </message>
    <message>
        <source>Stop Watching</source>
        <translation>İzlemeyi Durdur</translation>
    </message>
    <message>
        <source>ROS 2 publishing failed: %1</source>
        <translation>ROS 2 yayını başarısız: %1</translation>
    </message>
    <message>
        <source>publishing %1 to ROS 2, subscribers: %2</source>
        <translation>%1 ROS 2'ye yayınlanıyor, abone: %2</translation>
    </message>
    <message>
        <source>Cannot watch ROS 2: %1</source>
        <translation>ROS 2 izlenemiyor: %1</translation>
    </message>
    <message>
        <source>Watching %1 on ROS 2, publishers: %2</source>
        <translation>ROS 2'de %1 izleniyor, yayıncı: %2</translation>
    </message>
    <message>
        <source>Not available while watching a ROS 2 topic</source>
        <translation>Bir ROS 2 konusu izlenirken kullanılamaz</translation>
    </message>
    <message>
        <source>%1; %2</source>
        <translation>%1; %2</translation>
    </message>
</context>
<context>
    <name>PlotChoice</name>
    <message>
        <source>%1 s</source>
        <translation>%1 sn</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Sürdür</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Duraklat</translation>
    </message>
    <message>
        <source>How many seconds the plot shows</source>
        <translation>Grafiğin gösterdiği saniye sayısı</translation>
    </message>
    <message>
        <source>Freeze the plot while data keeps arriving (Space); while paused, the wheel zooms, a drag pans and a double-click returns to live</source>
        <translation>Veri gelmeye devam ederken grafiği dondurur (Boşluk); duraklatılmışken tekerlek yakınlaştırır, sürükleme kaydırır, çift tıklama canlı görünüme döner</translation>
    </message>
</context>
<context>
    <name>PoseGLWidget</name>
    <message>
        <source>Roll=%1°   Pitch=%2°   Yaw=%3°</source>
        <translation>Yuvarlanma=%1°   Yunuslama=%2°   Sapma=%3°</translation>
    </message>
</context>
<context>
    <name>RpyPlotter</name>
    <message>
        <source>Pitch</source>
        <translation>Yunuslama</translation>
    </message>
    <message>
        <source>Yaw</source>
        <translation>Sapma</translation>
    </message>
    <message>
        <source>Roll</source>
        <translation>Yuvarlanma</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 sn</translation>
    </message>
    <message>
        <source>Roll, pitch and yaw</source>
        <translation>Yuvarlanma, yunuslama ve sapma</translation>
    </message>
    <message>
        <source>Angular rate</source>
        <translation>Açısal hız</translation>
    </message>
    <message>
        <source>Linear acceleration</source>
        <translation>Doğrusal ivme</translation>
    </message>
    <message>
        <source>Magnetic field</source>
        <translation>Manyetik alan</translation>
    </message>
    <message>
        <source>Raw magnetic field</source>
        <translation>Ham manyetik alan</translation>
    </message>
    <message>
        <source>Pressure</source>
        <translation>Basınç</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>Z</source>
        <translation>Z</translation>
    </message>
    <message>
        <source>%1 rad/s</source>
        <translation>%1 rad/sn</translation>
    </message>
    <message>
        <source>%1 m/s²</source>
        <translation>%1 m/sn²</translation>
    </message>
    <message>
        <source>%1 hPa</source>
        <translation>%1 hPa</translation>
    </message>
    <message>
        <source>Save Image</source>
        <translation>Görüntüyü Kaydet</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>PNG görüntüleri (*.png)</translation>
    </message>
    <message>
        <source>The image could not be saved to %1.</source>
        <translation>Görüntü %1 konumuna kaydedilemedi.</translation>
    </message>
    <message>
        <source>Export Visible Data</source>
        <translation>Görünen Verileri Dışa Aktar</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV dosyaları (*.csv)</translation>
    </message>
    <message>
        <source>The data could not be written to %1: %2</source>
        <translation>Veriler %1 dosyasına yazılamadı: %2</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopyala</translation>
    </message>
    <message>
        <source>Save Image…</source>
        <translation>Görüntüyü Kaydet…</translation>
    </message>
    <message>
        <source>Export visible data as CSV…</source>
        <translation>Görünen verileri CSV olarak dışa aktar…</translation>
    </message>
    <message>
        <source>Paused: double-click for live</source>
        <translation>Duraklatıldı: canlı görünüm için çift tıklayın</translation>
    </message>
    <message>
        <source>rad/s</source>
        <translation>rad/sn</translation>
    </message>
    <message>
        <source>m/s²</source>
        <translation>m/sn²</translation>
    </message>
    <message>
        <source>hPa</source>
        <translation>hPa</translation>
    </message>
    <message>
        <source>device units</source>
        <translation>cihaz birimi</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation>Ayarlar</translation>
    </message>
    <message>
        <source>Serial Port Settings</source>
        <translation>Seri Port Ayarları</translation>
    </message>
    <message>
        <source>Baud Rate</source>
        <translation>Baud Hızı</translation>
    </message>
    <message>
        <source>Outputs</source>
        <translation>Çıkışlar</translation>
    </message>
    <message>
        <source>Preset:</source>
        <translation>Hazır ayar:</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Özel</translation>
    </message>
    <message>
        <source>Quaternion only</source>
        <translation>Yalnızca kuaterniyon</translation>
    </message>
    <message>
        <source>Euler angles only</source>
        <translation>Yalnızca Euler açıları</translation>
    </message>
    <message>
        <source>Quaternion + inertial data</source>
        <translation>Kuaterniyon + ataletsel veriler</translation>
    </message>
    <message>
        <source>Quaternion + inertial data + barometer</source>
        <translation>Kuaterniyon + ataletsel veriler + barometre</translation>
    </message>
    <message>
        <source>Full output</source>
        <translation>Tam çıkış</translation>
    </message>
    <message>
        <source>Quaternion (x, y, z, w)</source>
        <translation>Kuaterniyon (x, y, z, w)</translation>
    </message>
    <message>
        <source>Euler Angles (roll, pitch, yaw)</source>
        <translation>Euler Açıları (yuvarlanma, yunuslama, sapma)</translation>
    </message>
    <message>
        <source>Pressure</source>
        <translation>Basınç</translation>
    </message>
    <message>
        <source>Linear Accelerations</source>
        <translation>Doğrusal İvmeler</translation>
    </message>
    <message>
        <source>Angular Rates</source>
        <translation>Açısal Hızlar</translation>
    </message>
    <message>
        <source>Calibrated Magnetic Field</source>
        <translation>Kalibre Edilmiş Manyetik Alan</translation>
    </message>
    <message>
        <source>Covariance</source>
        <translation>Kovaryans</translation>
    </message>
    <message>
        <source>Sync Output</source>
        <translation>Senkronizasyon Çıkışı</translation>
    </message>
    <message>
        <source>Data Rate</source>
        <translation>Veri Hızı</translation>
    </message>
    <message>
        <source>50 Hz</source>
        <translation>50 Hz</translation>
    </message>
    <message>
        <source>100 Hz</source>
        <translation>100 Hz</translation>
    </message>
    <message>
        <source>200 Hz</source>
        <translation>200 Hz</translation>
    </message>
    <message>
        <source>500 Hz</source>
        <translation>500 Hz</translation>
    </message>
    <message>
        <source>1000 Hz</source>
        <translation>1000 Hz</translation>
    </message>
    <message>
        <source>Save to Device</source>
        <translation>Cihaza Kaydet</translation>
    </message>
    <message>
        <source>Revert to Factory Settings</source>
        <translation>Fabrika Ayarlarına Dön</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>Serial Error</source>
        <translation>Seri Port Hatası</translation>
    </message>
    <message>
        <source>Serial set_option failed:
%1</source>
        <translation>Seri port set_option başarısız oldu:
%1</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Hata</translation>
    </message>
    <message>
        <source>Invalid Data Rate</source>
        <translation>Geçersiz Veri Hızı</translation>
    </message>
    <message>
        <source>Please select a valid data rate.</source>
        <translation>Lütfen geçerli bir veri hızı seçin.</translation>
    </message>
    <message>
        <source>Invalid Baud Rate</source>
        <translation>Geçersiz Baud Hızı</translation>
    </message>
    <message>
        <source>Please select a valid baud rate.</source>
        <translation>Lütfen geçerli bir baud hızı seçin.</translation>
    </message>
    <message>
        <source>Failed to set Data Rate.</source>
        <translation>Veri hızı ayarlanamadı.</translation>
    </message>
    <message>
        <source>Failed to change Baud Rate.</source>
        <translation>Baud hızı değiştirilemedi.</translation>
    </message>
    <message>
        <source>Failed to set Outputs.</source>
        <translation>Çıkışlar ayarlanamadı.</translation>
    </message>
    <message>
        <source>Failed to save settings to device.</source>
        <translation>Ayarlar cihaza kaydedilemedi.</translation>
    </message>
    <message>
        <source>Device Error</source>
        <translation>Cihaz Hatası</translation>
    </message>
    <message>
        <source>Factory reset failed.</source>
        <translation>Fabrika ayarlarına dönüş başarısız oldu.</translation>
    </message>
    <message>
        <source>Device Factory Settings</source>
        <translation>Cihaz Fabrika Ayarları</translation>
    </message>
    <message>
        <source>Reverting to factory settings is successful.
Please restart the device in order for the settings to take effect.</source>
        <translation>Fabrika ayarlarına dönüş başarılı.
Ayarların geçerli olması için lütfen cihazı yeniden başlatın.</translation>
    </message>
    <message>
        <source>Needs about %1 kB/s; %2 baud carries %3 kB/s.</source>
        <translation>Yaklaşık %1 kB/s gerekiyor; %2 baud %3 kB/s taşır.</translation>
    </message>
    <message>
        <source>Could not read the device&apos;s settings.</source>
        <translation>Cihazın ayarları okunamadı.</translation>
    </message>
    <message>
        <source>The device did not switch to %1 baud; it stays at %2 baud.</source>
        <translation>Cihaz %1 baud hızına geçmedi; %2 baud hızında kalıyor.</translation>
    </message>
    <message>
        <source>Raw Magnetic Field</source>
        <translation>Ham Manyetik Alan</translation>
    </message>
    <message>
        <source>Save Profile…</source>
        <translation>Profili Kaydet…</translation>
    </message>
    <message>
        <source>Load Profile…</source>
        <translation>Profil Yükle…</translation>
    </message>
    <message>
        <source>%1 (device)</source>
        <translation>%1 (cihaz)</translation>
    </message>
    <message>
        <source>%1 Hz (device)</source>
        <translation>%1 Hz (cihaz)</translation>
    </message>
    <message>
        <source>No Orientation Output</source>
        <translation>Yönelim Çıkışı Yok</translation>
    </message>
    <message>
        <source>Neither the quaternion nor the Euler angles are selected, so the device will send no orientation: the 3D view and the plot stay still.
Save these outputs anyway?</source>
        <translation>Ne kuaterniyon ne de Euler açıları seçili; cihaz yönelim göndermeyecek: 3B görünüm ve grafik hareketsiz kalır.
Bu çıkışlar yine de kaydedilsin mi?</translation>
    </message>
    <message>
        <source>the data rate</source>
        <translation>veri hızı</translation>
    </message>
    <message>
        <source>the outputs</source>
        <translation>çıkışlar</translation>
    </message>
    <message>
        <source>the baud rate</source>
        <translation>baud hızı</translation>
    </message>
    <message>
        <source>the zero threshold</source>
        <translation>sıfır eşiği</translation>
    </message>
    <message>
        <source>the magnetometer correction</source>
        <translation>manyetometre düzeltmesi</translation>
    </message>
    <message>
        <source>Nothing was changed.</source>
        <translation>Hiçbir şey değiştirilmedi.</translation>
    </message>
    <message>
        <source>Wrote %1.</source>
        <translation>Yazılan: %1.</translation>
    </message>
    <message>
        <source>Wrote %1 and %2.</source>
        <translation>Yazılanlar: %1 ve %2.</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>The settings were saved to the device&apos;s flash.</source>
        <translation>Ayarlar cihazın flaş belleğine kaydedildi.</translation>
    </message>
    <message>
        <source>%1: the device reports %2, %3 was written</source>
        <translation>%1: cihaz %2 bildiriyor, %3 yazılmıştı</translation>
    </message>
    <message>
        <source>The device reports other values than were written:
%1</source>
        <translation>Cihaz yazılandan farklı değerler bildiriyor:
%1</translation>
    </message>
    <message>
        <source>Failed to set the zero threshold.</source>
        <translation>Sıfır eşiği ayarlanamadı.</translation>
    </message>
    <message>
        <source>Failed to write the magnetometer correction.</source>
        <translation>Manyetometre düzeltmesi yazılamadı.</translation>
    </message>
    <message>
        <source>Save Profile</source>
        <translation>Profili Kaydet</translation>
    </message>
    <message>
        <source>Profiles (%1)</source>
        <translation>Profiller (%1)</translation>
    </message>
    <message>
        <source>Load Profile</source>
        <translation>Profil Yükle</translation>
    </message>
    <message>
        <source>Profile Error</source>
        <translation>Profil Hatası</translation>
    </message>
    <message>
        <source>Could not write %1:
%2</source>
        <translation>%1 yazılamadı:
%2</translation>
    </message>
    <message>
        <source>Saved the device&apos;s settings to %1.</source>
        <translation>Cihazın ayarları %1 dosyasına kaydedildi.</translation>
    </message>
    <message>
        <source>Could not read %1:
%2</source>
        <translation>%1 okunamadı:
%2</translation>
    </message>
    <message>
        <source>%1 is a folder, not a profile.</source>
        <translation>%1 bir klasör, profil değil.</translation>
    </message>
    <message>
        <source>%1 is not a valid profile: line %2 is not valid JSON (%3).</source>
        <translation>%1 geçerli bir profil değil: %2. satır geçerli JSON değil (%3).</translation>
    </message>
    <message>
        <source>%1 is not a valid profile: it holds no JSON object.</source>
        <translation>%1 geçerli bir profil değil: JSON nesnesi içermiyor.</translation>
    </message>
    <message>
        <source>%1 is not a valid profile: &quot;%2&quot; is missing.</source>
        <translation>%1 geçerli bir profil değil: &quot;%2&quot; eksik.</translation>
    </message>
    <message>
        <source>%1 is not a valid profile: &quot;%2&quot; has a value of the wrong kind.</source>
        <translation>%1 geçerli bir profil değil: &quot;%2&quot; yanlış türde bir değer taşıyor.</translation>
    </message>
    <message>
        <source>%1 is not a valid profile: &quot;%2&quot; is out of range.</source>
        <translation>%1 geçerli bir profil değil: &quot;%2&quot; aralık dışında.</translation>
    </message>
    <message>
        <source>%1 was written by a newer version of the program.</source>
        <translation>%1 programın daha yeni bir sürümüyle yazılmış.</translation>
    </message>
    <message>
        <source>Profile Applied</source>
        <translation>Profil Uygulandı</translation>
    </message>
    <message>
        <source>The device now has the profile&apos;s settings. Save them to its flash so that they survive a restart?</source>
        <translation>Cihaz artık profilin ayarlarını kullanıyor. Yeniden başlatmadan sonra da kalmaları için flaş belleğe kaydedilsin mi?</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Şimdi Değil</translation>
    </message>
    <message>
        <source>Data Bits, Parity, Stop Bits</source>
        <translation>Veri Bitleri, Eşlik, Durdurma Bitleri</translation>
    </message>
    <message>
        <source>8 data bits, no parity, 1 stop bit: the only framing the device uses</source>
        <translation>8 veri biti, eşlik yok, 1 durdurma biti: cihazın kullandığı tek çerçeve biçimi</translation>
    </message>
    <message>
        <source>These outputs at %1 Hz need about %2 kB/s, but %3 baud carries only %4 kB/s: the device would drop frames.</source>
        <translation>Bu çıkışlar %1 Hz hızında yaklaşık %2 kB/s gerektirir, ancak %3 baud yalnızca %4 kB/s taşır: cihaz çerçeve kaybeder.</translation>
    </message>
    <message>
        <source>%1 baud carries them.</source>
        <translation>%1 baud bunları taşır.</translation>
    </message>
    <message>
        <source>No baud rate the device offers carries them.</source>
        <translation>Cihazın sunduğu hiçbir baud hızı bunları taşımaz.</translation>
    </message>
    <message>
        <source>Line Overloaded</source>
        <translation>Hat Aşırı Yüklü</translation>
    </message>
    <message>
        <source>Use %1 baud</source>
        <translation>%1 baud kullan</translation>
    </message>
    <message>
        <source>Save Anyway</source>
        <translation>Yine de Kaydet</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Configure and watch an IMU on a serial port.</source>
        <translation>Seri porttaki bir IMU&apos;yu yapılandırın ve izleyin.</translation>
    </message>
    <message>
        <source>Connect at start to the serial port at this path, for example /dev/serial/by-id/..., /dev/ttyS0 or a pseudo-terminal.</source>
        <translation>Açılışta bu yoldaki seri porta bağlan, örneğin /dev/serial/by-id/..., /dev/ttyS0 veya bir sözde terminal.</translation>
    </message>
    <message>
        <source>path</source>
        <translation>yol</translation>
    </message>
    <message>
        <source>rate</source>
        <translation>hız</translation>
    </message>
    <message>
        <source>--port needs a path</source>
        <translation>--port bir yol gerektirir</translation>
    </message>
    <message>
        <source>--baud needs --port</source>
        <translation>--baud, --port gerektirir</translation>
    </message>
    <message>
        <source>Record the decoded data to this file once a connection is up: CSV, or MCAP (ROS 2 messages) for a name ending in .mcap.</source>
        <translation>Bağlantı kurulunca çözülmüş verileri bu dosyaya kaydet: CSV ya da adı .mcap ile biten bir dosya için MCAP (ROS 2 mesajları).</translation>
    </message>
    <message>
        <source>file</source>
        <translation>dosya</translation>
    </message>
    <message>
        <source>Record the raw bytes read from the port to this file once a connection is up.</source>
        <translation>Bağlantı kurulunca porttan okunan ham baytları bu dosyaya kaydet.</translation>
    </message>
    <message>
        <source>Forget the remembered language, window layout, last port and folders, then start.</source>
        <translation>Hatırlanan dili, pencere düzenini, son portu ve klasörleri unut, sonra başla.</translation>
    </message>
    <message>
        <source>unexpected argument: %1</source>
        <translation>beklenmeyen argüman: %1</translation>
    </message>
    <message>
        <source>OpenGL renderer: %1</source>
        <translation>OpenGL çizici: %1</translation>
    </message>
    <message>
        <source>unknown (no display)</source>
        <translation>bilinmiyor (ekran yok)</translation>
    </message>
    <message>
        <source>(software: 3D view at most 30 frames a second)</source>
        <translation>(yazılım: 3B görünüm saniyede en çok 30 kare)</translation>
    </message>
    <message>
        <source>The baud rate must be one of %1: %2</source>
        <translation>Baud hızı %1 değerlerinden biri olmalıdır: %2</translation>
    </message>
    <message>
        <source>--record and --capture need two different files: %1</source>
        <translation>--record ve --capture iki ayrı dosya gerektirir: %1</translation>
    </message>
    <message>
        <source>Try this baud rate first, then the usual rates in this order: %1 (needs --port).</source>
        <translation>Önce bu baud hızını, sonra olağan hızları bu sırayla dene: %1 (--port gerektirir).</translation>
    </message>
    <message>
        <source>Play this recording (CSV, raw capture or MCAP) in the window instead of connecting to a device.</source>
        <translation>Bir cihaza bağlanmak yerine bu kaydı (CSV, ham yakalama veya MCAP) pencerede oynat.</translation>
    </message>
    <message>
        <source>--replay needs a file</source>
        <translation>--replay bir dosya ister</translation>
    </message>
    <message>
        <source>--replay plays a file instead of a device: leave out --port</source>
        <translation>--replay cihaz yerine bir dosya oynatır: --port verilmemeli</translation>
    </message>
    <message>
        <source>Publish the device's values as ROS 2 topics (/imu/data, /imu/mag, /imu/pressure) while connected, as Connection &gt; Publish to ROS 2 does, for this run.</source>
        <translation>Bağlıyken cihazın değerlerini ROS 2 konuları (/imu/data, /imu/mag, /imu/pressure) olarak yayınla; bu çalıştırma için, Bağlantı &gt; ROS 2'ye Yayınla gibi.</translation>
    </message>
</context>
<context>
    <name>RecordDialog</name>
    <message>
        <source>Record to File</source>
        <translation>Dosyaya Kaydet</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>CSV dosyaları (*.csv);;Tüm dosyalar (*)</translation>
    </message>
    <message>
        <source>Record raw bytes</source>
        <translation>Ham baytları kaydet</translation>
    </message>
    <message>
        <source>Raw captures (*.imucap);;All files (*)</source>
        <translation>Ham kayıtlar (*.imucap);;Tüm dosyalar (*)</translation>
    </message>
    <message>
        <source>Decoded data:</source>
        <translation>Çözülmüş veriler:</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>Gözat…</translation>
    </message>
    <message>
        <source>Record raw bytes:</source>
        <translation>Ham baytları kaydet:</translation>
    </message>
    <message>
        <source>Also save the bytes exactly as read from the port, for replay with imu-sim --replay.</source>
        <translation>Baytları porttan okunduğu gibi de kaydeder; imu-sim --replay ile yeniden oynatılabilir.</translation>
    </message>
    <message>
        <source>%1 already exists. Replace it?</source>
        <translation>%1 zaten var. Değiştirilsin mi?</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Biçim:</translation>
    </message>
    <message>
        <source>CSV (spreadsheets, imu-magfit)</source>
        <translation>CSV (hesap tabloları, imu-magfit)</translation>
    </message>
    <message>
        <source>MCAP (ROS 2 messages: Foxglove, PlotJuggler, ros2 bag)</source>
        <translation>MCAP (ROS 2 mesajları: Foxglove, PlotJuggler, ros2 bag)</translation>
    </message>
    <message>
        <source>MCAP files (*.mcap);;All files (*)</source>
        <translation>MCAP dosyaları (*.mcap);;Tüm dosyalar (*)</translation>
    </message>
</context>
<context>
    <name>Recorder</name>
    <message>
        <source>No file was chosen.</source>
        <translation>Dosya seçilmedi.</translation>
    </message>
    <message>
        <source>The file %1 could not be created: %2.</source>
        <translation>%1 dosyası oluşturulamadı: %2.</translation>
    </message>
    <message>
        <source>The recording could not be written to %1: %2.</source>
        <translation>Kayıt %1 dosyasına yazılamadı: %2.</translation>
    </message>
    <message>
        <source>Recording to %1 stopped: writing failed (%2). The file holds every complete line written before the failure.</source>
        <translation>%1 dosyasına kayıt durdu: yazma başarısız oldu (%2). Dosya, hatadan önce yazılan tüm tam satırları içeriyor.</translation>
    </message>
    <message>
        <source>Recording to %1 stopped: writing failed (%2). The file holds every complete chunk written before the failure.</source>
        <translation>%1 dosyasına kayıt durdu: yazma başarısız oldu (%2). Dosya, hatadan önce yazılan tüm tam parçaları içeriyor.</translation>
    </message>
    <message>
        <source>The file %1 could not be created: it is a named pipe, a device or a socket, not a regular file.</source>
        <translation>%1 dosyası oluşturulamadı: bu bir adlandırılmış kanal, aygıt veya soket; normal bir dosya değil.</translation>
    </message>
    <message>
        <source>The CSV file and the raw capture are the same file (%1); choose two files.</source>
        <translation>CSV dosyası ile ham kayıt aynı dosya (%1); iki ayrı dosya seçin.</translation>
    </message>
    <message>
        <source>The disk does not keep up; the recording stopped at %1. The files hold every line up to there.</source>
        <translation>Disk yetişemiyor; kayıt %1 anında durdu. Dosyalar o ana kadarki tüm satırları içeriyor.</translation>
    </message>
    <message>
        <source>The recording %1 could not be closed (%2). It holds every complete chunk written before.</source>
        <translation>%1 kaydı kapatılamadı (%2). Daha önce yazılan tüm tam parçaları içeriyor.</translation>
    </message>
</context>
<context>
    <name>RecordingController</name>
    <message>
        <source>Recording</source>
        <translation>Kayıt</translation>
    </message>
    <message numerus="yes">
        <source>Recording raw bytes %1, %n chunk(s)</source>
        <translation>
            <numerusform>Ham baytlar kaydediliyor %1, %n parça</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Recording %1, %n line(s)</source>
        <translation>
            <numerusform>Kaydediliyor %1, %n satır</numerusform>
        </translation>
    </message>
    <message>
        <source>Record to File…</source>
        <translation>Dosyaya Kaydet…</translation>
    </message>
    <message>
        <source>Stop Recording</source>
        <translation>Kaydı Durdur</translation>
    </message>
    <message>
        <source>Finishing the recording…</source>
        <translation>Kayıt tamamlanıyor…</translation>
    </message>
</context>
<context>
    <name>DeviceTaskText</name>
    <message>
        <source>Reading the device&apos;s settings… %1 s</source>
        <translation>Cihazın ayarları okunuyor… %1 sn</translation>
    </message>
    <message>
        <source>Writing the data rate… %1 s</source>
        <translation>Veri hızı yazılıyor… %1 sn</translation>
    </message>
    <message>
        <source>Changing the baud rate… %1 s</source>
        <translation>Baud hızı değiştiriliyor… %1 sn</translation>
    </message>
    <message>
        <source>Writing the output selection… %1 s</source>
        <translation>Çıkış seçimi yazılıyor… %1 sn</translation>
    </message>
    <message>
        <source>Saving the settings to the device&apos;s flash… %1 s</source>
        <translation>Ayarlar cihazın flaş belleğine kaydediliyor… %1 sn</translation>
    </message>
    <message>
        <source>Reverting to factory settings… %1 s</source>
        <translation>Fabrika ayarlarına dönülüyor… %1 sn</translation>
    </message>
    <message>
        <source>Writing the zero threshold… %1 s</source>
        <translation>Sıfır eşiği yazılıyor… %1 sn</translation>
    </message>
    <message>
        <source>Starting the device&apos;s recording… %1 s</source>
        <translation>Cihazın kaydı başlatılıyor… %1 sn</translation>
    </message>
    <message>
        <source>Stopping the device&apos;s recording… %1 s</source>
        <translation>Cihazın kaydı durduruluyor… %1 sn</translation>
    </message>
    <message>
        <source>Reading the size of the recording… %1 s</source>
        <translation>Kaydın boyutu okunuyor… %1 sn</translation>
    </message>
    <message>
        <source>Reading recorded samples… %1 s</source>
        <translation>Kaydedilen örnekler okunuyor… %1 sn</translation>
    </message>
    <message>
        <source>Writing the calibration… %1 s</source>
        <translation>Kalibrasyon yazılıyor… %1 sn</translation>
    </message>
    <message>
        <source>Looking for the device… %1 s</source>
        <translation>Cihaz aranıyor… %1 sn</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>İptal edildi.</translation>
    </message>
    <message>
        <source>The device did not answer within %1 s.</source>
        <translation>Cihaz %1 sn içinde yanıt vermedi.</translation>
    </message>
    <message>
        <source>The device did not give the expected answer.</source>
        <translation>Cihaz beklenen yanıtı vermedi.</translation>
    </message>
    <message>
        <source>Serial error: %1</source>
        <translation>Seri port hatası: %1</translation>
    </message>
    <message>
        <source>The device was disconnected.</source>
        <translation>Cihazın bağlantısı kesildi.</translation>
    </message>
    <message>
        <source>Closing the port… %1 s</source>
        <translation>Port kapatılıyor… %1 sn</translation>
    </message>
    <message>
        <source>Preparing the calibration… %1 s</source>
        <translation>Kalibrasyon hazırlanıyor… %1 sn</translation>
    </message>
</context>
<context>
    <name>DeviceWorkPanel</name>
    <message>
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Yeniden Dene</translation>
    </message>
    <message>
        <source>Cancel the work with the device</source>
        <translation>Cihazla yapılan işi iptal et</translation>
    </message>
    <message>
        <source>Ask the device again</source>
        <translation>Cihaza yeniden sor</translation>
    </message>
</context>
<context>
    <name>RecordingDownload</name>
    <message>
        <source>Serial error: %1</source>
        <translation>Seri port hatası: %1</translation>
    </message>
    <message>
        <source>Reading %1 bytes ...</source>
        <translation>%1 bayt okunuyor ...</translation>
    </message>
    <message>
        <source>Reading block %1</source>
        <translation>Blok %1 okunuyor</translation>
    </message>
    <message>
        <source> Read failed</source>
        <translation> Okuma başarısız</translation>
    </message>
    <message>
        <source>Data load successful from device: %1 points</source>
        <translation>Cihazdan veri yükleme başarılı: %1 nokta</translation>
    </message>
    <message>
        <source>The device has no recorded samples.</source>
        <translation>Cihazda kayıtlı örnek yok.</translation>
    </message>
    <message>
        <source>The device reports more recorded data than it can hold (at most %1 bytes); nothing was loaded.</source>
        <translation>Cihaz, tutabileceğinden fazla kayıtlı veri bildiriyor (en çok %1 bayt); hiçbir şey yüklenmedi.</translation>
    </message>
</context>
<context>
    <name>ResidualStrip</name>
    <message>
        <source>Residual of every sample: |corrected| − 1, from −%1 % to +%1 %; rejected samples in red</source>
        <translation>Her örneğin artığı: |düzeltilmiş| − 1, −%%1 ile +%%1 arasında; reddedilen örnekler kırmızı</translation>
    </message>
    <message>
        <source>|corrected| − 1</source>
        <translation>|düzeltilmiş| − 1</translation>
    </message>
    <message>
        <source>−%1 %</source>
        <extracomment>The strip&apos;s left end, a residual of minus %1 percent</extracomment>
        <translation>−%%1</translation>
    </message>
    <message>
        <source>+%1 %</source>
        <extracomment>The strip&apos;s right end, a residual of plus %1 percent</extracomment>
        <translation>+%%1</translation>
    </message>
</context>
<context>
    <name>ProfileChangesDialog</name>
    <message>
        <source>Load Profile</source>
        <translation>Profil Yükle</translation>
    </message>
    <message>
        <source>Applying %1 writes these settings to the device:</source>
        <translation>%1 uygulanınca cihaza şu ayarlar yazılır:</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>Ayar</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Cihaz</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message>
        <source>not reported</source>
        <translation>bildirilmiyor</translation>
    </message>
    <message>
        <source>The device does not report its zero threshold or magnetometer correction; a profile&apos;s values for them are always written.</source>
        <translation>Cihaz sıfır eşiğini ve manyetometre düzeltmesini bildirmez; profildeki bu değerler her zaman yazılır.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Uygula</translation>
    </message>
    <message>
        <source>Data rate (Hz)</source>
        <translation>Veri hızı (Hz)</translation>
    </message>
    <message>
        <source>Outputs</source>
        <translation>Çıkışlar</translation>
    </message>
    <message>
        <source>Baud rate</source>
        <translation>Baud hızı</translation>
    </message>
    <message>
        <source>Zero threshold</source>
        <translation>Sıfır eşiği</translation>
    </message>
    <message>
        <source>Magnetometer correction</source>
        <translation>Manyetometre düzeltmesi</translation>
    </message>
    <message>
        <source>bias %1</source>
        <translation>ofset %1</translation>
    </message>
    <message>
        <source>Settings the profile changes</source>
        <translation>Profilin değiştirdiği ayarlar</translation>
    </message>
</context>
<context>
    <name>NoisePlotWidget</name>
    <message>
        <source>Allan deviation plot</source>
        <translation>Allan sapması grafiği</translation>
    </message>
    <message>
        <source>No analysis yet</source>
        <translation>Henüz analiz yok</translation>
    </message>
    <message>
        <source>averaging time τ [s]</source>
        <translation>ortalama süresi τ [s]</translation>
    </message>
    <message>
        <source>Gyroscope</source>
        <translation>Jiroskop</translation>
    </message>
    <message>
        <source>Accelerometer</source>
        <translation>İvmeölçer</translation>
    </message>
    <message>
        <source>Allan deviation [rad/s]</source>
        <translation>Allan sapması [rad/s]</translation>
    </message>
    <message>
        <source>Allan deviation [m/s²]</source>
        <translation>Allan sapması [m/s²]</translation>
    </message>
    <message>
        <source>dashed: white noise N, slope −½, read at τ = 1 s (○)</source>
        <translation>kesikli: beyaz gürültü N, eğim −½, τ = 1 s&apos;de okunur (○)</translation>
    </message>
    <message>
        <source>dotted: random walk K, slope +½, read at τ = 3 s (□); △ minimum (B × 0.664)</source>
        <translation>noktalı: rastgele yürüyüş K, eğim +½, τ = 3 s&apos;de okunur (□); △ en düşük (B × 0.664)</translation>
    </message>
    <message>
        <source>N rad/s/√Hz, K rad/s²/√Hz, B rad/s</source>
        <translation>N rad/s/√Hz, K rad/s²/√Hz, B rad/s</translation>
    </message>
    <message>
        <source>N m/s²/√Hz, K m/s³/√Hz, B m/s²</source>
        <translation>N m/s²/√Hz, K m/s³/√Hz, B m/s²</translation>
    </message>
</context>
<context>
    <name>NoiseDialog</name>
    <message>
        <source>Noise Analysis</source>
        <translation>Gürültü Analizi</translation>
    </message>
    <message>
        <source> s</source>
        <translation> sn</translation>
    </message>
    <message>
        <source>Collection time</source>
        <translation>Toplama süresi</translation>
    </message>
    <message>
        <source>Record Still Device</source>
        <translation>Hareketsiz Cihazı Kaydet</translation>
    </message>
    <message>
        <source>Open Recording…</source>
        <translation>Kayıt Aç…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>Export Kalibr YAML…</source>
        <translation>Kalibr YAML Dışa Aktar…</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
    <message>
        <source>Collect for:</source>
        <translation>Toplama süresi:</translation>
    </message>
    <message>
        <source>The device disconnected; the collection stopped.</source>
        <translation>Cihazın bağlantısı kesildi; toplama durdu.</translation>
    </message>
    <message>
        <source>Keep the device still. Waiting for samples…</source>
        <translation>Cihazı hareketsiz tutun. Örnekler bekleniyor…</translation>
    </message>
    <message numerus="yes">
        <source>Keep the device still: %n s left.</source>
        <translation>
            <numerusform>Cihazı hareketsiz tutun: %n sn kaldı.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The device moved; the collection started again (%1 times). Keep it still: %n s left.</source>
        <translation>
            <numerusform>Cihaz hareket etti; toplama yeniden başladı (%1 kez). Hareketsiz tutun: %n sn kaldı.</numerusform>
        </translation>
    </message>
    <message>
        <source>Open Recording</source>
        <translation>Kayıt Aç</translation>
    </message>
    <message>
        <source>Recordings (*.csv *.mcap);;All files (*)</source>
        <translation>Kayıtlar (*.csv *.mcap);;Tüm dosyalar (*)</translation>
    </message>
    <message numerus="yes">
        <source>Analysing %n samples…</source>
        <translation>
            <numerusform>%n örnek analiz ediliyor…</numerusform>
        </translation>
    </message>
    <message>
        <source>Reading and analysing %1…</source>
        <translation>%1 okunuyor ve analiz ediliyor…</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>İptal edildi.</translation>
    </message>
    <message>
        <source>%1 samples at %2 Hz over %3 s, %4 gaps.</source>
        <translation>%3 sn boyunca %2 Hz&apos;de %1 örnek, %4 boşluk.</translation>
    </message>
    <message>
        <source>Not analysed: %1</source>
        <translation>Analiz edilmedi: %1</translation>
    </message>
    <message>
        <source>gyro %1</source>
        <translation>jiroskop %1</translation>
    </message>
    <message>
        <source>rad/s/√Hz</source>
        <translation>rad/s/√Hz</translation>
    </message>
    <message>
        <source>rad/s</source>
        <translation>rad/s</translation>
    </message>
    <message>
        <source>rad/s²/√Hz</source>
        <translation>rad/s²/√Hz</translation>
    </message>
    <message>
        <source>accel %1</source>
        <translation>ivme %1</translation>
    </message>
    <message>
        <source>m/s²/√Hz</source>
        <translation>m/s²/√Hz</translation>
    </message>
    <message>
        <source>m/s²</source>
        <translation>m/s²</translation>
    </message>
    <message>
        <source>m/s³/√Hz</source>
        <translation>m/s³/√Hz</translation>
    </message>
    <message>
        <source>There is no analysis to export.</source>
        <translation>Dışa aktarılacak analiz yok.</translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <translation>%1 yazılamadı: %2</translation>
    </message>
    <message>
        <source>Export Kalibr YAML</source>
        <translation>Kalibr YAML Dışa Aktar</translation>
    </message>
    <message>
        <source>YAML files (*.yaml *.yml)</source>
        <translation>YAML dosyaları (*.yaml *.yml)</translation>
    </message>
    <message>
        <source>Connect a device to record it.</source>
        <translation>Kaydetmek için bir cihaz bağlayın.</translation>
    </message>
    <message>
        <source>No device is connected: connect one to record it still, or open a recording.</source>
        <translation>Bağlı cihaz yok: hareketsiz kaydetmek için bir cihaz bağlayın veya bir kayıt açın.</translation>
    </message>
</context>
<context>
    <name>CaptureSource</name>
    <message>
        <source>it is not a raw capture of this program (it does not begin with IMUCAP01)</source>
        <translation>bu programın ham yakalaması değil (IMUCAP01 ile başlamıyor)</translation>
    </message>
    <message>
        <source>the file ends inside a chunk after %1 s</source>
        <translation>dosya %1 sn sonra bir parçanın ortasında bitiyor</translation>
    </message>
    <message>
        <source>the capture holds no chunk of bytes</source>
        <translation>yakalamada hiç bayt parçası yok</translation>
    </message>
</context>
<context>
    <name>CsvSource</name>
    <message>
        <source>the file cannot be read at random places</source>
        <translation>dosya rastgele yerlerinden okunamıyor</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>dosya boş</translation>
    </message>
    <message>
        <source>it is not a recording of this program (its first line names no &quot;time [s]&quot; column and no value column this program writes)</source>
        <translation>bu programın kaydı değil (ilk satırında &quot;time [s]&quot; sütunu ve bu programın yazdığı bir değer sütunu yok)</translation>
    </message>
    <message>
        <source>it holds no data line</source>
        <translation>hiç veri satırı yok</translation>
    </message>
    <message>
        <source>its line 2 is not a recording line</source>
        <translation>2. satırı bir kayıt satırı değil</translation>
    </message>
    <message>
        <source>the last line is cut short</source>
        <translation>son satır yarım kalmış</translation>
    </message>
    <message>
        <source>line %1 is not a recording line</source>
        <translation>%1. satır bir kayıt satırı değil</translation>
    </message>
    <message>
        <source>a line after %1 s is not a recording line</source>
        <translation>%1 sn sonraki bir satır kayıt satırı değil</translation>
    </message>
</context>
<context>
    <name>McapSource</name>
    <message>
        <source>it is not an MCAP file</source>
        <translation>bir MCAP dosyası değil</translation>
    </message>
    <message>
        <source>it holds no sensor_msgs/msg/Imu, MagneticField or FluidPressure channel</source>
        <translation>hiç sensor_msgs/msg/Imu, MagneticField veya FluidPressure kanalı yok</translation>
    </message>
    <message>
        <source>the file ends inside a record</source>
        <translation>dosya bir kaydın ortasında bitiyor</translation>
    </message>
    <message>
        <source>it holds no message</source>
        <translation>hiç mesaj yok</translation>
    </message>
    <message>
        <source>its chunks are compressed (%1), which this program does not read</source>
        <translation>parçaları sıkıştırılmış (%1), bu program bunları okumuyor</translation>
    </message>
</context>
<context>
    <name>RecordingSource</name>
    <message>
        <source>it is a folder</source>
        <translation>bu bir klasör</translation>
    </message>
    <message>
        <source>it is a named pipe, a device or a socket, not a regular file</source>
        <translation>bu normal bir dosya değil; adlandırılmış bir boru, aygıt veya soket</translation>
    </message>
</context>
<context>
    <name>ReplayBar</name>
    <message>
        <source>%1 / %2</source>
        <translation>%1 / %2</translation>
    </message>
    <message>
        <source>Pause (Space)</source>
        <translation>Duraklat (Boşluk)</translation>
    </message>
    <message>
        <source>Play (Space)</source>
        <translation>Oynat (Boşluk)</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Duraklat</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Oynat</translation>
    </message>
    <message>
        <source>%1×</source>
        <translation>%1×</translation>
    </message>
    <message>
        <source>Playing speed</source>
        <translation>Oynatma hızı</translation>
    </message>
    <message>
        <source>Position in the recording</source>
        <translation>Kayıttaki konum</translation>
    </message>
    <message>
        <source>Position in the recording; the arrow keys step one sample while paused</source>
        <translation>Kayıttaki konum; duraklatılmışken ok tuşları birer örnek ilerletir</translation>
    </message>
    <message>
        <source>&amp;Loop</source>
        <translation>&amp;Döngü</translation>
    </message>
    <message>
        <source>Close the recording</source>
        <translation>Kaydı kapat</translation>
    </message>
</context>
<context>
    <name>Ros2WatchDialog</name>
    <message>
        <source>Watch ROS 2 Topic</source>
        <translation>ROS 2 Konusunu İzle</translation>
    </message>
    <message>
        <source>IMU topics</source>
        <translation>IMU konuları</translation>
    </message>
    <message>
        <source>Watch</source>
        <translation>İzle</translation>
    </message>
    <message>
        <source>Cannot look for ROS 2 topics: %1</source>
        <translation>ROS 2 konuları aranamıyor: %1</translation>
    </message>
    <message>
        <source>Looking for sensor_msgs/msg/Imu topics on ROS 2 domain %1…</source>
        <translation>ROS 2 alanı %1 üzerinde sensor_msgs/msg/Imu konuları aranıyor…</translation>
    </message>
    <message>
        <source>sensor_msgs/msg/Imu topics on ROS 2 domain %1:</source>
        <translation>ROS 2 alanı %1 üzerindeki sensor_msgs/msg/Imu konuları:</translation>
    </message>
</context>
</TS>
