! Reference output for the log header and the experiment file's own records
! (the records before the two shared reports and those after them), written
! by gfortran's own edit descriptors (A truncation and padding, F and I
! fields). Plain files, one line per record, first character included, as on
! the experiment file; on the log each record loses its first character.
! The date is the fixed one the tests set. Regenerate the golden files with:
!   gfortran -o /tmp/exp_oracle exp_log_oracle.f90 && (cd ../golden && /tmp/exp_oracle)
program exp_log_oracle
  implicit none
  character(len=24), parameter :: date = 'Thu Dec 17 08:05:09 2026'
  character(len=255) :: data_file, output_file
  character(len=60) :: title
  real :: cell(7), ub(3, 3), wavel(2), iratio, mono_2theta, mono_dihedral
  integer :: nwave, mono_present, mono_parallel, i

  ! The log header: a data file name longer than 50 characters, no
  ! integrated data file chosen yet.
  data_file = 'alanine_293K_mo_run2_collected_overnight_second_crystal.rfl'
  output_file = ' '
  title = 'L-ALANINE P212121 MO KA EXAMPLE, SEED 1966'
  open (10, file='log_header.txt', status='replace')
  write (10, '(6X,"THIS FILE CREATED BY KALVORO ON  ",A24,/,/,6X,"INPUT DATA FILE WAS: ",A50,/, &
             & 6X,"OUTPUT DATA FILE WAS: ",A50,/,"  TITLE ",A60,/,/)') date, data_file, output_file, title
  close (10)

  ! The experiment file beside the reports of fit_summary_fixed.txt and
  ! type_summary_long.txt: names cut to 12, a cell and a matrix, two
  ! wavelengths and a monochromator.
  data_file = 'alanine_293K_mo_run2.dat'
  output_file = 'alanine_293K_integrated.int'
  cell = [5.4310, 5.4310, 5.4310, 90.0, 90.0, 90.0, 160.1907]
  ub(1, :) = [0.1234567, -0.0456789, 0.0012345]
  ub(2, :) = [-0.0031, 0.1729, -0.0555]
  ub(3, :) = [0.0444, 0.0333, -0.1911]
  nwave = 2
  wavel = [0.70930, 0.71359]
  iratio = 0.498
  mono_present = 1
  mono_2theta = 12.16
  mono_dihedral = 0.0
  mono_parallel = 1
  open (10, file='exp_head_fixed.txt', status='replace')
  call write_head(10)
  close (10)
  open (10, file='exp_tail_fixed.txt', status='replace')
  write (10, '("CELL  ",7F10.4)') cell
  do i = 1, 3
    write (10, '("UB    ",3F10.6)') ub(i, 1:3)
  end do
  call write_tail(10)
  close (10)

  ! Beside type_summary_short.txt and fit_summary_refined.txt: no matrix, no
  ! integrated data file, one wavelength as the parameter file leaves it, no
  ! monochromator.
  data_file = 'si.rfl'
  output_file = ' '
  title = 'SILICON STANDARD'
  nwave = 1
  wavel = [1.54056, 0.0]
  iratio = 0.0
  mono_present = 0
  mono_2theta = 0.0
  mono_dihedral = 0.0
  mono_parallel = 0
  open (10, file='exp_head_plain.txt', status='replace')
  call write_head(10)
  close (10)
  open (10, file='exp_tail_plain.txt', status='replace')
  call write_tail(10)
  close (10)

contains

  subroutine write_head(iu)
    integer, intent(in) :: iu
    write (iu, '(6X,"THIS FILE CREATED BY KALVORO ON  ",A24,/,/,6X,"INPUT DATA FILE WAS: ",A12,6X, &
               & "OUTPUT DATA FILE WAS: ",A12,/,"TITLE ",A60,/,/)') date, data_file, output_file, title
  end subroutine write_head

  subroutine write_tail(iu)
    integer, intent(in) :: iu
    write (iu, '(/,/,6X,"Diffractometer parameters: ",/,6X,"Note: Data file ", &
               & "has angles in Busing-Levy, UB is on Busing Levy Axes",/)')
    write (iu, '("WAVEL ",I5,3F10.6)') nwave, wavel(1), wavel(2), iratio
    write (iu, '("MONO  ",I5,2F10.4,I5)') mono_present, mono_2theta, mono_dihedral, mono_parallel
    write (iu, '("PARITY 1,1,1,1",/,"BLAXES 1,2,3",/,/)')
  end subroutine write_tail
end program exp_log_oracle
