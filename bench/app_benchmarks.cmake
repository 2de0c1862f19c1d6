# Benchmarks of the application's connection layer, against the controller emulator.
pellicon_add_bench(bench_xmlrpc ${CMAKE_CURRENT_LIST_DIR}/bench_xmlrpc.cpp)
target_link_libraries(bench_xmlrpc PRIVATE pellicon_test_support)

# Watch mode: value passes over 20 IO windows, beside the same decoding without widgets.
pellicon_add_bench(bench_watch ${CMAKE_CURRENT_LIST_DIR}/bench_watch.cpp)
target_link_libraries(bench_watch PRIVATE pellicon_watch pellicon_test_support)
# The watch table's value pass beside decoding the same values and a bare model update.
pellicon_add_bench(bench_watchtable ${CMAKE_CURRENT_LIST_DIR}/bench_watchtable.cpp)
target_link_libraries(bench_watchtable PRIVATE pellicon_watch_base)

# The SSH tunnel beside OpenSSH's own forwarding and beside direct TCP.
pellicon_add_bench(bench_tunnel ${CMAKE_CURRENT_LIST_DIR}/bench_tunnel.cpp)
target_link_libraries(bench_tunnel PRIVATE pellicon_test_support)

# The local simulator: ps_values beside a bare pread, and the CPU share of a simulated controller
# in the watch mode beside the same watch mode against the emulator.
pellicon_add_bench(bench_simulator ${CMAKE_CURRENT_LIST_DIR}/bench_simulator.cpp)
target_link_libraries(bench_simulator PRIVATE pellicon_watch pellicon_test_support)

# The log viewer with a 10 MB log beside a bare text view, and its memory after 100 MB.
pellicon_add_bench(bench_admin ${CMAKE_CURRENT_LIST_DIR}/bench_admin.cpp)
target_link_libraries(bench_admin PRIVATE pellicon_admin)

# The log viewer's find and filter over 100,000 lines beside grep -c and grep -cE of the same text.
pellicon_add_bench(bench_logsearch ${CMAKE_CURRENT_LIST_DIR}/bench_logsearch.cpp)
target_link_libraries(bench_logsearch PRIVATE pellicon_admin)

# The connections editor and the discovery dialog, beside bare QSettings and empty queued calls.
pellicon_add_bench(bench_connections ${CMAKE_CURRENT_LIST_DIR}/bench_connections.cpp)
target_link_libraries(bench_connections PRIVATE pellicon_connections)
# Transfer: the local tree scan, archive unpacking with gzip, and the upload job.
pellicon_add_bench(bench_transfer ${CMAKE_CURRENT_LIST_DIR}/bench_transfer.cpp)
target_link_libraries(bench_transfer PRIVATE pellicon_transfer pellicon_test_support)
# The comparison before an upload beside diff -rq, and the whole step against the emulator
# beside the bare download, bsdtar -x and diff -rq.
pellicon_add_bench(bench_uploadpreview ${CMAKE_CURRENT_LIST_DIR}/bench_uploadpreview.cpp)
target_link_libraries(bench_uploadpreview PRIVATE pellicon_transfer_base pellicon_test_support)

# The trend plot: 16 traces of an hour redrawn beside bare drawPolyline, Qwt's own path and
# QCustomPlot (measured when its development package is installed; not in the package list), and
# the memory of those traces.
pellicon_add_bench(bench_trend ${CMAKE_CURRENT_LIST_DIR}/bench_trend.cpp)
target_link_libraries(bench_trend PRIVATE pellicon_watch)
find_package(Qt5 COMPONENTS PrintSupport QUIET)
find_package(QCustomPlot QUIET)
if(QCustomPlot_FOUND AND TARGET Qt5::PrintSupport)
  target_link_libraries(bench_trend PRIVATE QCustomPlot::QCustomPlot)
  target_compile_definitions(bench_trend PRIVATE PELLICON_HAVE_QCUSTOMPLOT QCUSTOMPLOT_USE_LIBRARY)
endif()

# A fleet of 500 emulated controllers: pellicon-cli status beside a bare libcurl multi loop of the same
# calls, and one polling round of the overview's poller beside the same loop on kept connections.
pellicon_add_bench(bench_fleet ${CMAKE_CURRENT_LIST_DIR}/bench_fleet.cpp)
target_link_libraries(bench_fleet PRIVATE pellicon_overview pellicon_test_support)
add_dependencies(bench_fleet pellicon-cli)

# The MQTT client with 1,000 controllers × 50 IOs through a real Mosquitto, beside a bare
# libmosquitto client that only stores the latest value per topic.
pellicon_add_bench(bench_mqtt ${CMAKE_CURRENT_LIST_DIR}/bench_mqtt.cpp)
target_link_libraries(bench_mqtt PRIVATE pellicon_mqtt_base pellicon_test_support Qt5::Widgets)
# The fast trace of 16 IOs against the image server on loopback beside bare reads of the same
# image on a plain socket, and the GUI thread's longest stall while the trend draws.
pellicon_add_bench(bench_fasttrace ${CMAKE_CURRENT_LIST_DIR}/bench_fasttrace.cpp)
target_link_libraries(bench_fasttrace PRIVATE pellicon_watch)
target_compile_definitions(bench_fasttrace PRIVATE PELLICON_PROCIMG_SERVER="${PROJECT_SOURCE_DIR}/tools/procimg_server.py")
