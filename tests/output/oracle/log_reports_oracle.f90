! Reference output for the input-type summary and the integration report,
! written by gfortran's own edit descriptors (A truncation, internal writes
! into the setting texts). Each number stands in its Iw or Fw.d field as
! gfortran writes it while it fits there with a blank after a word or number
! before it; a value that does not takes fewer decimals, and one that does not
! fit even with none is written as wide as it needs (I0, F0.0): no asterisks,
! and no two values run together. The records go to plain files, one line per
! record, first character included, as on the experiment file. Regenerate the
! golden files with:
!   gfortran -o /tmp/oracle log_reports_oracle.f90 && (cd ../golden && /tmp/oracle)
module report_fields
  implicit none
contains
  ! Whether a number written right after text would run into it (at the
  ! start of a record it would stand in the log's carriage-control column).
  logical function joins(text)
    character(*), intent(in) :: text
    joins = .true.
    if (len(text) > 0) joins = scan(text(len(text):len(text)), &
                                    '0123456789.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz') > 0
  end function joins

  ! The number's text right-aligned in w columns, or in as many as it needs
  ! with a blank in front when gap.
  function placed(text, w, gap) result(t)
    character(*), intent(in) :: text
    integer, intent(in) :: w
    logical, intent(in) :: gap
    character(:), allocatable :: t
    integer :: width
    width = len(text)
    if (gap) width = width + 1
    t = repeat(' ', max(w, width) - len(text)) // text
  end function placed

  ! Fw.d after the text before it on the line.
  function rf(before, x, w, d) result(t)
    character(*), intent(in) :: before
    real, intent(in) :: x
    integer, intent(in) :: w, d
    character(:), allocatable :: t
    character(len=80) :: buf, fm
    integer :: room, dd
    logical :: gap
    gap = joins(before)
    room = w
    if (gap) room = w - 1
    do dd = d, 0, -1
      write (fm, '("(F",I0,".",I0,")")') room, dd
      write (buf, fm) x
      if (index(buf(1:room), '*') == 0) then
        t = placed(trim(adjustl(buf(1:room))), w, gap)
        return
      end if
    end do
    write (buf, '(F0.0)') x
    t = placed(trim(adjustl(buf)), w, gap)
  end function rf

  ! Iw after the text before it on the line.
  function ri(before, n, w) result(t)
    character(*), intent(in) :: before
    integer, intent(in) :: n, w
    character(:), allocatable :: t
    character(len=20) :: buf
    write (buf, '(I0)') n
    t = placed(trim(buf), w, joins(before))
  end function ri
end module report_fields

module report_state
  implicit none
  integer :: type_count(7), fit_count(11), pass2_ok, pass2_tried
  integer :: rflag(6), dflag(6), bg_option, nstep_bg, ub_flag, skip_weak, output_open
  real :: pkpar(6, 3), iratio, cell(7), ub(3, 3)
  character(len=255) :: data_file, output_file
  character(len=10), parameter :: pname(6) = [character(len=10) :: 'BACKGROUND', 'FWHM', 'INTENSITY', &
                                              'POSITION', 'ETA', 'IRATIO']
end module report_state

program oracle
  use report_state
  implicit none

  ! Long form; a count too wide for I5; a data file name longer than 20.
  type_count = [12, 3, 250, 4100, 7, 123456, 0]
  data_file = 'alanine_293K_mo_run2.dat'
  open (10, file='type_summary_long.txt', status='replace')
  call write_type_summary(10)
  close (10)

  ! Short form: the total still counts all seven.
  type_count = [1, 0, 0, 0, 2, 18, 1480]
  data_file = 'si.rfl'
  open (10, file='type_summary_short.txt', status='replace')
  call write_type_summary(10)
  close (10)

  ! Everything refined, no UB, no output file, weak reflections included.
  rflag = 1
  dflag = 0
  pkpar = 0.0
  bg_option = 3
  nstep_bg = 5
  iratio = 0.5
  ub_flag = 0
  skip_weak = 0
  output_open = 0
  data_file = 'si.rfl'
  fit_count = [1402, 3, 1, 0, 12, 40, 7, 2, 0, 9, 1]
  pass2_tried = 0
  pass2_ok = 0
  open (10, file='fit_summary_refined.txt', status='replace')
  call write_fit_summary(10)
  close (10)

  ! Everything fixed from its defaults; cell and UB; an output file; weak
  ! reflections skipped; the second pass recovered some.
  rflag = 0
  dflag = [1, 1, 0, 1, 0, 0]
  bg_option = 2
  pkpar(1, :) = [1.5, 0.02, 3.0]
  pkpar(2, 1:2) = [0.1, 0.05]
  pkpar(5, 1) = 0.5
  iratio = 0.498
  ub_flag = 1
  cell = [5.4310, 5.4310, 5.4310, 90.0, 90.0, 90.0, 160.1907]
  ub(1, :) = [0.1234567, -0.0456789, 0.0012345]
  ub(2, :) = [-0.0031, 0.1729, -0.0555]
  ub(3, :) = [0.0444, 0.0333, -0.1911]
  skip_weak = 1
  output_open = 1
  output_file = 'alanine_293K_integrated.int'
  data_file = 'alanine_293K_mo_run2.dat'
  fit_count = [100, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0]
  pass2_tried = 5
  pass2_ok = 3
  open (10, file='fit_summary_fixed.txt', status='replace')
  call write_fit_summary(10)
  close (10)

  ! Fields too narrow for their values: background coefficient 12.5 in F4.2
  ! (and a negative one that loses its leading zero), a count of 100000 in
  ! I5, one of 12345 that would run into its 31-character label, a cell
  ! volume too wide for F10.4 and a matrix element for F10.6; position refined
  ! but fixed from UB on failure; FWHM from the profile.
  rflag = [0, 0, 1, 1, 1, 1]
  dflag = [1, 0, 0, 1, 0, 0]
  bg_option = 2
  pkpar(1, :) = [12.5, -0.05, 3.0]
  ub_flag = 1
  cell = [25.123, 30.5, 41.25, 90.0, 101.5, 90.0, 1234567.0]
  ub(1, :) = [0.01, 0.02, 0.03]
  ub(2, :) = [-0.04, 0.05, -0.06]
  ub(3, :) = [0.07, -0.08, -10.0]
  skip_weak = 0
  output_open = 0
  fit_count = [100000, 0, 12345, 0, 0, 0, 0, 0, 0, 0, 0]
  pass2_tried = 0
  pass2_ok = 0
  open (10, file='fit_summary_overflow.txt', status='replace')
  call write_fit_summary(10)
  close (10)
end program oracle

subroutine write_type_summary(iu)
  use report_state
  use report_fields
  implicit none
  integer, intent(in) :: iu
  integer :: total, k
  character(len=42) :: l42(7)
  character(len=31) :: l31(3)
  character(:), allocatable :: line
  total = sum(type_count)
  write (iu, '(/,/,6X," REFLECTIONS AS CLASSIFIED IN INPUT FILE: ",A20)') data_file(1:20)
  if (type_count(7) /= 0) then
    l31(1) = '  NORMAL REFLECTIONS:'
    l31(2) = '  STANDARDS:'
    l31(3) = '  TOTAL NUMBER OF REFLECTIONS:'
    line = repeat(' ', 6) // l31(1)
    write (iu, '(A)') line // ri(line, type_count(7), 5)
    line = repeat(' ', 6) // l31(2)
    write (iu, '(A)') line // ri(line, type_count(6), 5)
    write (iu, '()')
    line = repeat(' ', 6) // l31(3)
    write (iu, '(A)') line // ri(line, total, 5)
  else
    l42(1) = '  WEAK REFLECTIONS NOT RESCANNED:'
    l42(2) = '  WEAK REFLECTIONS RESCANNED, MIN SPEED:'
    l42(3) = '  NORMAL REFLECTIONS RESCANNED:'
    l42(4) = '  STRONG REFLECTIONS NOT RESCANNED:'
    l42(5) = '  FILTERED REFLECTIONS:'
    l42(6) = '  STANDARDS:'
    l42(7) = '  TOTAL NUMBER OF REFLECTIONS:'
    do k = 1, 6
      line = repeat(' ', 6) // l42(k)
      write (iu, '(A)') line // ri(line, type_count(k), 5)
    end do
    write (iu, '()')
    line = repeat(' ', 6) // l42(7)
    write (iu, '(A)') line // ri(line, total, 5)
  end if
end subroutine write_type_summary

subroutine write_fit_summary(iu)
  use report_state
  use report_fields
  implicit none
  integer, intent(in) :: iu
  character(len=80) :: setting(6)
  character(len=31) :: label(11)
  character(:), allocatable :: line
  integer :: k, i
  label = [character(len=31) :: 'PASSED', 'ERROR IN LEAST SQUARES', 'NO CONVERGENCE IN LEAST-SQUARES', &
           'DATA ERROR', 'BACKGROUND OUT OF BOUNDS', 'INTENSITY REFINED < 0', 'POSITION OUT OF RANGE', &
           'WIDTH OUT OF RANGE', 'ALPHA1/2 RATIO OUT OF RANGE', 'RWP EXCEEDS SET LIMIT', &
           'ETA PARAMETER OUT OF RANGE']
  setting = 'REFINED'
  if (rflag(1) == 0) then
    if (dflag(1) == 1) then
      if (bg_option == 0) setting(1) = 'FIXED TO AVERAGE OF END STEPS'
      if (bg_option == 1) setting(1) = 'FIXED TO AVERAGE VALUE FOR 2THETA'
      if (bg_option == 2) then
        line = 'FIXED AT '
        line = line // rf(line, pkpar(1, 1), 4, 2) // 'EXP(-'
        line = line // rf(line, pkpar(1, 2), 4, 2) // '*TTH) + '
        setting(1) = line // rf(line, pkpar(1, 3), 4, 2)
      end if
      if (bg_option == 3) setting(1) = 'FIXED TO AVERAGE OF ' // ri('FIXED TO AVERAGE OF ', nstep_bg, 3) // ' END STEPS'
    else
      setting(1) = 'FIXED TO AVERAGE OF END STEPS'
    end if
  end if
  if (rflag(2) == 0) then
    if (dflag(2) == 1) then
      line = 'FIXED AT '
      line = line // rf(line, pkpar(2, 1), 5, 3) // '+'
      setting(2) = line // rf(line, pkpar(2, 2), 5, 3) // 'TAN(THETA)'
    else
      setting(2) = 'FIXED AT VALUE DETERMINED FROM PROFILE'
    end if
  end if
  if (rflag(3) == 0) setting(3) = 'FIXED'
  if (dflag(4) == 1) then
    if (rflag(4) == 1) then
      setting(4) = 'REFINED, BUT FIXED FROM UB IF FAIL ON PASS 1'
    else
      setting(4) = 'FIXED TO POSITION CALCULATED FROM UB'
    end if
  else if (rflag(4) == 0) then
    setting(4) = 'FIXED AT PEAK MAXIMUM'
  end if
  if (rflag(5) == 0) setting(5) = 'FIXED AT ' // rf('FIXED AT ', pkpar(5, 1), 4, 2)
  if (rflag(6) == 0) setting(6) = 'FIXED AT ' // rf('FIXED AT ', iratio, 4, 2)

  write (iu, '(/,8X,"PROFILE PARAMETER REFINEMENT SETTINGS:",/)')
  do k = 1, 6
    write (iu, '(8X,A10,1X,A)') pname(k), setting(k)(1:max(50, len_trim(setting(k))))
  end do
  if (ub_flag == 1) then
    write (iu, '()')
    line = repeat(' ', 8) // 'CELL  '
    do k = 1, 7
      line = line // rf(line, cell(k), 10, 4)
    end do
    write (iu, '(A)') line
    do i = 1, 3
      line = repeat(' ', 8) // 'UB    '
      do k = 1, 3
        line = line // rf(line, ub(i, k), 10, 6)
      end do
      write (iu, '(A)') line
    end do
  end if
  write (iu, '(/,8X,"REFLECTIONS AS CLASSIFIED BY INTEGRATION",/,8X,"FILE: ",A20,/)') data_file(1:20)
  do k = 1, 11
    line = repeat(' ', 8) // label(k)
    write (iu, '(A)') line // ri(line, fit_count(k), 5)
  end do
  write (iu, '()')
  if (skip_weak == 1) then
    write (iu, '(8X,"WEAK REFLECTIONS EXCLUDED FROM THESE TOTALS",/)')
  else
    write (iu, '(8X,"WEAK REFLECTIONS INCLUDED IN THESE TOTALS",/)')
  end if
  line = repeat(' ', 11)
  line = line // ri(line, pass2_tried, 5) // ' REFLECTIONS REFITTED, '
  write (iu, '(A)') line // ri(line, pass2_ok, 5) // ' RECOVERED'
  line = repeat(' ', 11)
  write (iu, '(A)') line // ri(line, fit_count(1) + pass2_ok, 5) // ' TOTAL REFLECTIONS PASSED'
  if (output_open == 1) write (iu, '(/,11X,"THESE REFLECTIONS WRITTEN TO: ",A20)') output_file(1:20)
  write (iu, '(/,1X,60("*"),/,/)')
end subroutine write_fit_summary
