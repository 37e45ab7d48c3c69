# Sourced by the Xvfb benchmarks. make_folder DIR COUNT: a program folder with
# the executable ($vantrel) and its pictures, settings past the first-run
# wizard, and COUNT VMs in the default store; started once by $probe, which
# creates the tables (not measured).
make_folder() {
  local dir=$1 count=$2
  mkdir -p "$dir/VMs"
  cp "$vantrel" "$dir/vantrel"
  [ -f "$build/bin/vantreldll.rcc" ] && cp "$build/bin/vantreldll.rcc" "$dir/"
  printf '[General]\r\nWizardComplete=1\r\n' >"$dir/vantrel.ini"
  local i
  for ((i = 0; i < count; i++)); do
    printf '[General]\r\nArc=x86\r\nQemu Path={VT}\\qemu\r\nStatus=Stopped\r\nVM Store ID=0\r\n[Hardware]\r\nRAM=128\r\nCPUArc=32 Bit\r\nProcessors=1\r\nNetwork=Yes\r\n[Network]\r\nCardCount=1\r\n[Network Card 1]\r\nLan Card=Realtek 8139\r\nVLAN=0\r\n[Audio]\r\nEnable Sound=Yes\r\n[Ports]\r\nSerialCount=1\r\nParallelCount=1\r\n' \
      >"$dir/VMs/vm$(printf %05d "$i").vm2"
  done
  "$probe" "Vantrel 6.0" "$dir/vantrel" >/dev/null
}
