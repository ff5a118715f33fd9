-- The product's configuration: constants as globals and nothing else. The
-- install recipe deploys this chunk beside the product (Uninst.dar0) for the
-- uninstaller.
--
-- zrlpack build --name, --version and --publisher set global_product_name,
-- global_version and global_company_name after these lines (zrlpack.json's
-- values go into the installer's version resource), and zrlpack always sets
-- global_payload_size to the payload's unpacked size in bytes.
global_product_name = "Sample App"
global_version = "1.0.0.0"
global_company_name = "Sample Publisher"

-- The folder under Program Files the install goes to by default.
global_install_basepath = "Sample App"
-- The file the completion view starts, relative to the install folder.
global_main_app_name = "readme.txt"
global_main_app_name_inner = "readme.txt"
-- The uninstall entry (Apps & features); its last part is the product's key.
global_uninst_sub_key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SampleApp"
global_licence_url = "https://www.example.com/licence.html"

global_show_completewindow = true
global_startup_check_visable = false
global_startup_check = false
global_uninstall_useui = true
global_startuseexplorer_level = true
global_enable_ss_install = false
